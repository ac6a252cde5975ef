#include "scoring/ScoringWindow.h"
#include "scoring/CommentList.h"
#include "scoring/DraftAutosave.h"
#include "scoring/TaskControls.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QStringListModel>
#include <QAbstractItemView>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QValidator>
#include <QTimer>
#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QMdiSubWindow>
#include <QScopeGuard>
#include <QVBoxLayout>

#include "widgets/Platform.h"
#include "data/ExpertSession.h"
#include "data/CheckedCopies.h"
#include "data/DraftStore.h"
#include "data/DataReader.h"
#include "data/EventLog.h"
#include "data/ScoringData.h"
#include "widgets/ScanPane.h"
#include "widgets/Fields.h"


ScoringWindow::ScoringWindow(QWidget *parent)
    : ChildWindow(QStringLiteral("Оценивание работ участников общеобразовательных мероприятий"), parent)
{
    resize(1180, 620);
    setWorkWindow(QStringLiteral("TFormEstimateWork"));   // a scan is read here: large screens give it their room
    auto *layout = new QVBoxLayout(this);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    panes = splitter;
    splitter->setObjectName(QStringLiteral("Splitter"));
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(buildList(splitter));
    scanPane = new ScanPane(splitter);
    scanPane->setMinimumWidth(200);
    scanPane->setMarking(true);   // the expert may check the work on screen
    splitter->addWidget(scanPane);
    splitter->addWidget(buildSheet(splitter));
    splitter->setStretchFactor(1, 1);
    splitter->setStretchFactor(2, 1);
    // the expert's own arrangement of the three panes comes back
    if (!splitter->restoreState(QSettings().value(QStringLiteral("estimate/panes")).toByteArray())) {
        splitter->setSizes({260, 380, 340});
        // the list as wide as its columns, taken from the scan: a cut "Код работы" helps nobody
        connect(works, &Grid::columnsSized, this, [this] {
            QList<int> sizes = panes->sizes();
            const int wanted = works->columnsWidth() - works->width();
            if (wanted > 0 && sizes.size() == 3 && sizes[1] > wanted + 200) {
                sizes[0] += wanted;
                sizes[1] -= wanted;
                panes->setSizes(sizes);
            }
        });
    }
    layout->addWidget(splitter, 1);
    layout->addLayout(buildBottom());

    bindKeys();
    bindDrafts();
    bindComments();
    setSheet(0);
    reload();
    // what the first save checks the comments against is read now, not while the expert waits
    DataReader::post(this, [](const QString &cannotRead) -> DataReader::Answer {
        if (cannotRead.isEmpty()) {
            try {
                ScoringData::commentRefusal(QString());
            } catch (const std::exception &) {
                // read again by the save, which says what is wrong
            }
        }
        return nullptr;
    });
}

// The list of works to score, with the progress line above it.
QWidget *ScoringWindow::buildList(QWidget *parent)
{
    auto *left = new QWidget(parent);
    left->setMinimumWidth(200);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    progressLabel = plainLabel(QString(), left);
    progressLabel->setObjectName(QStringLiteral("LabelProgress"));
    QFont progressFont = progressLabel->font();
    progressFont.setBold(true);
    progressLabel->setFont(progressFont);
    progressLabel->setWordWrap(true);
    leftLayout->addWidget(progressLabel);
    works = new Grid(left);
    leftLayout->addWidget(captionFor(works, QStringLiteral("Список непроверенных работ:"), left));
    works->setObjectName(QStringLiteral("DBGrid1"));
    const ShownList shown = ScoringData::workColumns();
    NamedQuery *list = shown.query;
    works->bind(shown);
    works->setTabKeyNavigation(false);   // Tab leaves the list for the sheet
    // The sheet follows the list's current row, however it moved: mouse, arrow keys, Enter.
    connect(works->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { runCommand([this] { workChosen(); }); });
    connect(works, &QTableView::clicked, this, [this] { runCommand([this] { workChosen(); }); });
    connect(works, &QTableView::activated, this, [this] { runCommand([this] { workChosen(); }); });
    bindTitleClickSort(works, [list] { return list; });
    leftLayout->addWidget(works, 1);

    return left;
}

// The score sheet: the work's header, the draft notice, the tasks, the total and the save button.
QWidget *ScoringWindow::buildSheet(QWidget *parent)
{
    auto *right = new QWidget(parent);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    sheetArea = new QScrollArea(right);
    rightLayout->addWidget(captionFor(sheetArea, QStringLiteral("Оценочный лист:"), right));
    workLabel = plainLabel(QString(), right);
    workLabel->setObjectName(QStringLiteral("LabelWork"));
    QFont bold = workLabel->font();
    bold.setBold(true);
    workLabel->setFont(bold);
    workLabel->setWordWrap(true);   // a narrow pane wraps the header, never cuts the work's code
    rightLayout->addWidget(workLabel);
    draftLabel = plainLabel(QString(), right);
    draftLabel->setObjectName(QStringLiteral("LabelDraft"));
    draftLabel->setWordWrap(true);
    draftLabel->hide();
    rightLayout->addWidget(draftLabel);
    sheetArea->setObjectName(QStringLiteral("ScrollBox1"));
    sheetArea->setWidgetResizable(true);
    auto *sheet = new QWidget(sheetArea);
    m_sheet = new QVBoxLayout(sheet);
    m_sheet->addStretch();   // the sheet stacks from the top
    sheetArea->setWidget(sheet);
    rightLayout->addWidget(sheetArea, 1);
    totalLabel = plainLabel(QString(), right);
    totalLabel->setObjectName(QStringLiteral("LabelTotal"));
    totalLabel->setFont(bold);
    rightLayout->addWidget(totalLabel);
    copiesLabel = plainLabel(QString(), right);
    copiesLabel->setObjectName(QStringLiteral("LabelCopies"));
    copiesLabel->setWordWrap(true);
    copiesLabel->hide();
    rightLayout->addWidget(copiesLabel);
    auto *saveRow = new QHBoxLayout;
    saveButton = hintedButton(right, QStringLiteral("Сохранить"), "BitBtn1", QStringLiteral("Сохранить в БД результаты экспертного оценивания"));
    connect(saveButton, &QPushButton::clicked, this, [this] { runCommand([this] { save(); }); });
    saveRow->addWidget(saveButton);
    auto *warning = new QLabel(
        QStringLiteral("Будьте предельно внимательны! Сохранив результаты проверки, Вы уже не сможете их изменить."), right);
    QFont wf = warning->font();
    wf.setPixelSize(13);
    wf.setBold(true);
    warning->setFont(wf);
    warning->setStyleSheet(QStringLiteral("color: palette(link);"));   // blue on light, light on dark palettes
    warning->setAlignment(Qt::AlignCenter);
    warning->setWordWrap(true);
    saveRow->addWidget(warning, 1);
    rightLayout->addLayout(saveRow);
    right->setMinimumWidth(260);
    return right;
}

QHBoxLayout *ScoringWindow::buildBottom()
{
    auto *bottom = new QHBoxLayout;
    auto *close = new QPushButton(QStringLiteral("&Закрыть"), this);
    close->setObjectName(QStringLiteral("BitBtn2"));
    close->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(close, &QPushButton::clicked, this, &ChildWindow::closeWindow);
    bottom->addWidget(close, 0, Qt::AlignLeft);
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("ProgressBar1"));
    progressBar->setFixedHeight(10);
    progressBar->setTextVisible(false);
    progressBar->hide();
    bottom->addWidget(progressBar, 1);
    return bottom;
}

// The keys of the grader's bench, anywhere in the window.
void ScoringWindow::bindKeys()
{
    const auto key = [this](const QKeySequence &sequence, const std::function<void()> &action) {
        auto *shortcut = new QShortcut(sequence, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [action] { runCommand(action); });
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_Down), [this] { openWork(1); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Up), [this] { openWork(-1); });
    for (int k = 1; k <= 9; ++k)
        key(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_0 + k)), [this, k] { focusTask(k); });
    key(QKeySequence::Save, [this] {
        if (saveButton->isEnabled())
            save();
    });
    key(QKeySequence::HelpContents, [] { Platform::get().information(keyList()); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Plus), [this] { scanPane->view()->zoomIn(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { scanPane->view()->zoomIn(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { scanPane->view()->zoomOut(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_0), [this] { scanPane->view()->fitWidth(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_R), [this] { scanPane->view()->rotate(); });
    setHint(this, QStringLiteral("F1 — клавиши"));   // the whole list would be cut in the status bar
}

// Drafts: written at most once a second while typing, and when the focus leaves a box.
void ScoringWindow::bindDrafts()
{
    m_drafts = new DraftAutosave(this, sheetArea, [this]() -> std::optional<Draft> {
        if (m_workId <= 0)
            return std::nullopt;
        Draft draft{m_workId, m_sheetExpert, m_drafts->period(), QDateTime::currentDateTimeUtc(), {}};
        draft.tasks = m_rules.draftTasks();
        draft.marks = scanPane->view()->marks();
        return draft;
    });
    m_drafts->readWorks(ExpertSession::current().expertId);
    works->setRowMark([this](int row) { return m_drafts->works().contains(ScoringData::WorkRows(works->query()).workId(row)); },
                      QStringLiteral("Есть несохранённый черновик оценочного листа"));
    connect(m_drafts, &DraftAutosave::worksChanged, works, &Grid::refreshMarks);
    connect(scanPane->view(), &ScanView::marksChanged, this, [this] { sheetEdited(); });
}

// The list of earlier comments, shared by the sheet's comment boxes, and the reading ahead of
// the next work.
void ScoringWindow::bindComments()
{
    m_comments = new CommentList(this);

    // checked copies: how many wait, and why the last one could not be made or sent
    CheckedCopies &copies = CheckedCopies::get();
    connect(&copies, &CheckedCopies::changed, this, [this] { showCopies(); });
    connect(&copies, &CheckedCopies::sendFailed, this, [this](const QString &reason) {
        m_sendFailure = QStringLiteral("Последняя попытка отправки не удалась: ") + reason;
        showCopies();
    });
    connect(&copies, &CheckedCopies::sent, this, [this] {
        m_sendFailure.clear();   // the last try went through: the failure before it is over
        showCopies();
    });
    copies.sendPending(ExpertSession::network());
    showCopies();

}

ScoringWindow::~ScoringWindow()
{
    // the sheet's boxes lose the focus as they go: by then the window is no longer whole
    m_drafts->finish();
    DataReader::release();   // a stock server's connections are few: the window's own stays
}

QString ScoringWindow::keyList()
{
    // a table, a key a line, grouped by where it works
    return QStringLiteral("Клавиши окна оценивания\n"
                          "\n"
                          "Список работ\n"
                          "   ↑ ↓, Enter — открыть работу\n"
                          "   Ctrl+↓ / Ctrl+↑ — следующая / предыдущая работа\n"
                          "\n"
                          "Оценочный лист\n"
                          "   цифры — оценка\n"
                          "   Alt+1…Alt+9 — оценка задания с этим номером\n"
                          "   Tab / Shift+Tab — оценка, комментарий, следующая оценка\n"
                          "   Ctrl+Пробел в комментарии — прежние комментарии\n"
                          "   Ctrl+S — сохранить\n"
                          "\n"
                          "Скан\n"
                          "   PageUp / PageDown — листать\n"
                          "   Ctrl+плюс / Ctrl+минус / Ctrl+0 — масштаб\n"
                          "   Ctrl+R — повернуть\n"
                          "   1 / 2 / 3 / 4 — галочка / крестик / заметка / линия\n"
                          "   Esc — указатель\n"
                          "   Ctrl+Z / Ctrl+Shift+Z — отменить / вернуть пометку\n"
                          "   Delete — убрать пометку\n"
                          "\n"
                          "F1 — этот список");
}

void ScoringWindow::setSheet(int workId)
{
    m_workId = workId;
    m_sheetExpert = workId > 0 ? ExpertSession::current().expertId : -1;
    saveButton->setEnabled(workId > 0);
    if (workId <= 0) {
        workLabel->clear();
        draftLabel->hide();
        totalLabel->clear();   // the total goes with its sheet
    }
}

void ScoringWindow::reload()
{
    const int expert = ExpertSession::current().expertId;
    ScoringData::readWorkList(expert);
    updateProgress();
    m_listedScans.clear();
    readListedScans(false);
}

// The listed works' scans, so that a row change asks for its scan at once. They are what the
// server lists now: with `followServer`, a list on screen that differs (works assigned or taken
// away meanwhile) is read again, the expert's row kept.
void ScoringWindow::readListedScans(bool followServer)
{
    const int expert = ExpertSession::current().expertId;
    DataReader::read<QHash<int, WorkScan>>(
        this, [expert] { return ScoringData::listedScans(expert); },
        [this, followServer](const QHash<int, WorkScan> &scans) {
            m_listedScans = scans;
            if (followServer)
                followServerList(QSet<int>(scans.keyBegin(), scans.keyEnd()));
        },
        [this](const QString &why) { EventLog::write(windowTitle(), QStringLiteral("Адреса сканов не прочитаны: ") + why); });
}

void ScoringWindow::followServerList(const QSet<int> &listed)
{
    if (closed() || ChildWindow::busyWindows() > 0)
        return;   // a save or a sheet under way moves the list itself; the next look follows
    const ScoringData::WorkRows shown(works->query());
    QSet<int> onScreen;
    for (int row = 0; row < shown.count(); ++row)
        onScreen.insert(shown.workId(row));
    if (onScreen == listed)
        return;
    const QModelIndex current = works->currentIndex();
    const int kept = current.isValid() && current.row() < shown.count() ? shown.workId(current.row()) : 0;
    m_leavingList = true;   // the sheet stays as it is, whatever the rows do
    const auto resume = qScopeGuard([this] { m_leavingList = false; });
    try {
        ScoringData::readWorkList(ExpertSession::current().expertId);
    } catch (const std::exception &e) {
        EventLog::write(windowTitle(), QStringLiteral("Список работ не прочитан заново: ") + QString::fromUtf8(e.what()));
        return;
    }
    const ScoringData::WorkRows list(works->query());
    if (const int row = kept > 0 ? list.rowOf(kept) : -1; row >= 0)
        works->setCurrentIndex(works->model()->index(row, 0));
    updateProgress();
}

bool ScoringWindow::event(QEvent *event)
{
    // back from elsewhere: works may have been assigned meanwhile
    if (event->type() == QEvent::WindowActivate)
        readListedScans(true);
    else if (event->type() == QEvent::ParentChange)
        if (auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget()))   // in the main window: its frame is activated
            connect(frame, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates was, Qt::WindowStates now) {
                if ((now & Qt::WindowActive) && !(was & Qt::WindowActive))
                    readListedScans(true);
            });
    return ChildWindow::event(event);
}

// The counts are read on the reader's connection: the line shows the last ones it knows until
// then, and an answer older than what the window has learnt since is passed over.
void ScoringWindow::updateProgress()
{
    using Counts = std::pair<ScoringData::Progress, ScoringData::Progress>;
    const int expert = ExpertSession::current().expertId, work = m_workId, asked = ++m_progressAsked;
    DataReader::read<Counts>(
        this,
        [expert, work] {
            return Counts{ScoringData::expertProgress(expert), work > 0 ? ScoringData::disciplineProgress(expert, work) : ScoringData::Progress{}};
        },
        [this, work, asked](const Counts &counts) {
            if (asked != m_progressAsked)
                return;
            m_expertProgress = counts.first;
            if (work == m_workId)
                m_disciplineProgress = counts.second;
            showProgress();
        },
        [this](const QString &why) { EventLog::write(windowTitle(), QStringLiteral("Счётчики оценённых работ не прочитаны: ") + why); });
}

void ScoringWindow::showProgress()
{
    const auto text = [](ScoringData::Progress p) { return QStringLiteral("%1 из %2").arg(p.scored).arg(p.assigned); };
    QString line = QStringLiteral("Оценено ") + text(m_expertProgress);
    if (m_workId > 0)
        line += QStringLiteral("\n") + m_prefix + QStringLiteral(": оценено ") + text(m_disciplineProgress);
    progressLabel->setText(line);
}

void ScoringWindow::openWork(int step)
{
    const int count = ScoringData::WorkRows(works->query()).count();
    if (count == 0)
        return;
    const QModelIndex current = works->currentIndex();
    // with no sheet open yet, the row the list stands on is the one to open
    int row = current.isValid() ? current.row() + (m_workId > 0 ? step : 0) : (step > 0 ? 0 : count - 1);
    row = std::clamp(row, 0, count - 1);
    works->setCurrentIndex(works->model()->index(row, 0));   // the sheet follows the row
    workChosen();   // the row may have been current already without its sheet
    focusFirstScore();
}

void ScoringWindow::focusFirstScore()
{
    if (m_tasks.isEmpty())
        return;
    // on screen the tasks read by ascending id: the last of the query's order comes first
    focusTask(1);
}

void ScoringWindow::focusTask(int ordinal)
{
    if (ordinal < 1 || ordinal > m_tasks.size())
        return;
    const Task &task = m_tasks.at(m_tasks.size() - ordinal);
    QComboBox *box = task.score;
    // the task's score and its comment (below it) in view together, as far as the view holds them
    QWidget *sheet = sheetArea->widget();
    const QRect both = QRect(box->parentWidget()->mapTo(sheet, QPoint()), box->parentWidget()->size())
                           .united(QRect(task.memo->mapTo(sheet, QPoint()), task.memo->size()));
    if (both.height() + 4 <= sheetArea->viewport()->height())
        sheetArea->ensureVisible(both.center().x(), both.center().y(), both.width() / 2 + 2, both.height() / 2 + 2);
    else
        sheetArea->verticalScrollBar()->setValue(both.top());
    box->setFocus(Qt::TabFocusReason);
    box->lineEdit()->selectAll();   // also when the focus arrives later, with the window
}

const ScoringWindow::Task *ScoringWindow::taskOf(const QWidget *control) const
{
    for (const Task &t : m_tasks)
        if (control == t.score || control == t.memo)
            return &t;
    return nullptr;
}

void ScoringWindow::workChosen()
{
    if (m_leavingList)
        return;   // the saved work's row going: the next sheet opens once the expert is told
    const QModelIndex current = works->currentIndex();
    const ScoringData::WorkRows list(works->query());
    if (!current.isValid() || current.row() >= list.count())
        return;   // a re-read list has no current row yet: the sheet stays as it is
    const int row = current.row();
    const int work = list.workId(row);
    if (work == m_workId)
        return;   // the sheet of this work is on screen already, as typed
    m_prefix = list.prefix(row);
    if (m_ahead.work != work) {
        // its scan asked for at once where its address is known; the one read with the sheet
        // follows (the pane goes on with it when it is the same)
        if (const auto known = m_listedScans.constFind(work); known != m_listedScans.cend())
            scanPane->showWork(*known);
        const Busy busy(this);
        try {
            readSheet(work);
        } catch (...) {
            clearSheet();   // no sheet rather than the last one beside this work's scan
            throw;
        }
    }
    scanPane->showWork(m_ahead.scan);   // asked for already when it was read: the pane knows it
    showSheet(work);
    QString header = QStringLiteral("Работа: ") + list.prefix(row) + QStringLiteral(", класс ") + list.classStudy(row)
        + QStringLiteral(", код работы ") + list.code(row);
    workLabel->setText(header);
    draftLabel->setText(QStringLiteral("Восстановлен несохранённый черновик от ")
                        + m_draftRestored.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    draftLabel->setVisible(m_draftRestored.isValid());
    updateProgress();
    prefetchNext();   // the next one is read while this one is scored
}

// A work not read ahead is read as if it had been, off this thread while the window paints: its
// scan's address first, so that the scan is on its way while the tasks are read.
void ScoringWindow::readSheet(int work)
{
    QPointer<ScanPane> pane(scanPane);
    const QString title = windowTitle();
    m_ahead = DataReader::await<Ahead>([work, pane, title] {
        Ahead read;
        read.work = work;
        try {
            read.scan = ScoringData::scanOf(work);
        } catch (const std::exception &e) {
            // the scan never stops the scoring: its pane says why
            read.scan = {work, {}, {}, QStringLiteral("не удалось узнать адрес скана (%1)").arg(reasonInWords(e))};
            EventLog::write(title, QStringLiteral("Скан работы недоступен: ") + QString::fromUtf8(e.what()));
        }
        QMetaObject::invokeMethod(qApp, [pane, scan = read.scan] {
            if (pane)
                pane->showWork(scan);
        }, Qt::QueuedConnection);
        read.tasks = ScoringData::tasks(work);
        return read;
    });
}

void ScoringWindow::clearSheet()
{
    m_drafts->stop();   // nothing typed goes with the sheet
    m_draftRestored = QDateTime();
    m_rules = ScoreSheet();
    m_wholeTitles.clear();
    if (!m_tasks.isEmpty()) {
        // dropped while hidden: a visible sheet repaints and lays out what is left after each one
        QWidget *sheet = sheetArea->widget();
        if (QWidget *focus = QApplication::focusWidget(); focus && sheet->isAncestorOf(focus))
            focus->clearFocus();   // not handed on along the sheet as it goes
        const bool visible = sheet->isVisible();
        sheet->hide();
        for (const Task &t : std::as_const(m_tasks))
            qDeleteAll(t.widgets);
        sheet->setVisible(visible);
    }
    m_tasks.clear();
    scanPane->view()->setMarks({});   // the next sheet brings its own
    m_oversized = 0;
    if (oversizedLabel)
        oversizedLabel->hide();
    setSheet(0);
}

// The work that comes next (the one below in the list, or above at its end): its sheet read on the
// reader's connection and its scan rendered, while this one is scored.
void ScoringWindow::prefetchNext()
{
    const ScoringData::WorkRows list(works->query());
    const QModelIndex current = works->currentIndex();
    if (m_workId <= 0 || !current.isValid() || list.count() < 2)
        return;
    const int row = current.row() + 1 < list.count() ? current.row() + 1 : current.row() - 1;
    const int work = list.workId(row);
    if (work == m_ahead.work || work == m_aheadAsked)
        return;
    m_aheadAsked = work;
    DataReader::read<Ahead>(
        this,
        [work, expert = m_sheetExpert] {
            Ahead ahead{work, ScoringData::tasks(work), ScoringData::scanOf(work), {}};
            try {
                ahead.comments = ScoringData::earlierComments(expert, work);
            } catch (const std::exception &e) {
                // only a help: the sheet is read ahead without them, and they are asked for when it opens
                EventLog::write(QStringLiteral("Оценка работ"), QStringLiteral("Прежние комментарии не прочитаны: ") + QString::fromUtf8(e.what()));
            }
            return ahead;
        },
        [this, saves = m_saves](const Ahead &ahead) {
            if (ahead.work != m_aheadAsked)
                return;   // the expert has moved on: another is read ahead now
            m_aheadAsked = 0;
            if (ahead.work == m_workId)
                return;   // opened before it came: read the usual way
            m_ahead = ahead;
            if (saves != m_saves)
                m_ahead.comments.reset();   // read before the last save: its comments are not among them
            scanPane->prefetch(m_ahead.scan);
        },
        [this, work](const QString &why) {
            if (work == m_aheadAsked)
                m_aheadAsked = 0;   // it is read when it is opened, as any other
            EventLog::write(windowTitle(), QStringLiteral("Следующая работа не прочитана заранее: ") + why);
        });
}

namespace {
// More tasks than any contest's work has is damaged data: built, such a sheet would hold the window
// for seconds, and it could not be checked by anyone.
constexpr qsizetype kMaxSheetTasks = 300;

QString oversizedText(qsizetype tasks)
{
    return QStringLiteral("Заданий в работе: %1, больше %2: оценочный лист не открывается (данные повреждены). "
                          "Сообщите администратору.")
        .arg(tasks)
        .arg(kMaxSheetTasks);
}
} // namespace

void ScoringWindow::showSheet(int workId)
{
    clearSheet();
    const QList<TaskDef> defs = m_ahead.work == workId ? m_ahead.tasks : ScoringData::tasks(workId);
    if (defs.size() > kMaxSheetTasks) {
        m_oversized = int(defs.size());
        if (!oversizedLabel) {
            oversizedLabel = plainLabel(QString(), sheetArea->widget());
            oversizedLabel->setWordWrap(true);
            m_sheet->insertWidget(0, oversizedLabel);
        }
        oversizedLabel->setText(oversizedText(defs.size()));
        oversizedLabel->show();
        setSheet(workId);   // the work is open, its scan beside; its sheet is refused
        if (m_ahead.work == workId)
            m_ahead = {};
        updateTotal();
        return;
    }
    m_rules = ScoreSheet(defs);
    QWidget *sheet = sheetArea->widget();
    // Tasks come by descending id and each task's controls are made from the bottom up; on screen
    // they read by ascending id, title first. They go into the layout at the end, in one pass, so
    // that a sheet of many tasks is built in linear time.
    QList<QWidget *> onScreen;   // bottom to top
    for (const TaskDef &def : defs) {
        const TaskControls c = makeTaskControls(def, sheet);
        Memo *memo = c.memo;
        QComboBox *score = c.score;
        connect(memo, &QPlainTextEdit::textChanged, this, [this, memo, task = def.id] {
            m_rules.setComment(task, memo->toPlainText());
            sheetEdited();
        });
        // the list of earlier comments follows what is typed while it is open
        connect(memo, &QPlainTextEdit::textChanged, this, [this, memo] {
            if (m_comments->isOpenUnder(memo))
                offerComments(memo);
        });
        memo->installEventFilter(this);   // Ctrl+Space
        connect(score, &QComboBox::currentTextChanged, this, [this, task = def.id](const QString &text) {
            m_rules.setScore(task, text);
            sheetEdited();
        });
        score->installEventFilter(this);
        score->lineEdit()->installEventFilter(this);
        if (c.titleCut) {   // the whole title on a click
            c.title->installEventFilter(this);
            m_wholeTitles.insert(c.title, def.title);
        }
        onScreen << c.bottomUp;
        m_tasks.append({def.id, def.max, score, memo, c.bottomUp, def.title});
    }
    // Shown at once, so that the checks can put the focus into them; each shown on a visible sheet
    // would lay the whole sheet out again, so the sheet is laid out once, when it shows again.
    const bool visible = sheet->isVisible();
    sheet->hide();
    for (qsizetype i = onScreen.size() - 1, at = 0; i >= 0; --i, ++at)
        m_sheet->insertWidget(int(at), onScreen[i]);
    for (QWidget *w : std::as_const(onScreen))
        w->show();
    sheet->setVisible(visible);
    sheetArea->verticalScrollBar()->setValue(0);   // from the first task's title, whatever the last sheet's offset
    setSheet(workId);
    // Tab goes task by task as shown (ascending id): score, then comment; then "Сохранить".
    QWidget *previous = works;
    for (qsizetype i = m_tasks.size() - 1; i >= 0; --i) {
        for (QWidget *w : {static_cast<QWidget *>(m_tasks.at(i).score), static_cast<QWidget *>(m_tasks.at(i).memo)}) {
            QWidget::setTabOrder(previous, w);
            previous = w;
        }
    }
    QWidget::setTabOrder(previous, saveButton);
    if (m_ahead.work == workId && m_ahead.comments)
        m_comments->use(*m_ahead.comments);
    else
        m_comments->read(m_sheetExpert, workId, windowTitle());
    if (m_ahead.work == workId)
        m_ahead = {};   // used: the sheet and its scan are the ones read ahead
    fillFromDraft();
    updateTotal();
}

// A sheet typed before and not saved comes back as it was typed: the expert's own, this period's.
void ScoringWindow::fillFromDraft()
{
    const std::optional<Draft> draft = m_drafts->load(m_workId, m_sheetExpert);
    scanPane->view()->setMarks(draft ? draft->marks : QList<ScanMark>());
    if (!draft)
        return;
    m_filling = true;
    m_rules.fill(draft->tasks, kCommentLength);   // cut to what the boxes take
    for (const Task &t : std::as_const(m_tasks)) {
        t.score->setEditText(m_rules.scoreText(t.id));
        t.memo->setPlainText(m_rules.comment(t.id));
    }
    m_filling = false;
    m_draftRestored = draft->savedAt.isValid() ? draft->savedAt : QDateTime::currentDateTime();
}

void ScoringWindow::sheetEdited()
{
    updateTotal();
    if (m_filling || m_workId <= 0)
        return;
    m_drafts->edited();
}

// The running total, and the tasks below their maximum still without a comment, as one types.
void ScoringWindow::updateTotal()
{
    for (const Task &t : std::as_const(m_tasks)) {
        Memo *memo = t.memo;
        // only once the score was given: a fresh sheet is not all warnings
        const bool wanting = m_rules.wantsComment(t.id);
        const QString amber = QStringLiteral("border: 2px dashed #d08000;");
        if (wanting && memo->styleSheet().isEmpty())
            memo->setStyleSheet(amber);
        else if (!wanting && memo->styleSheet() == amber)
            memo->setStyleSheet(QString());
        memo->setProperty("needsComment", wanting);
    }
    totalLabel->setText(m_tasks.isEmpty() ? QString() : m_rules.totalText());
}

DraftStore *ScoringWindow::drafts() const
{
    return m_drafts->store();
}

QCompleter *ScoringWindow::commentList() const
{
    return m_comments->completer();
}

void ScoringWindow::offerComments(Memo *memo)
{
    if (const Task *task = taskOf(memo))
        m_comments->offer(memo, task->id);
}

bool ScoringWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && m_wholeTitles.contains(watched)) {
        showWholeText(this, QStringLiteral("Задание"), m_wholeTitles.value(watched));
        return true;
    }
    if (event->type() == QEvent::KeyPress && qobject_cast<Memo *>(watched)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::ControlModifier) {
            offerComments(static_cast<Memo *>(watched));
            return true;
        }
    }
    // A key a score box refuses changes nothing, the selection included: the next digit still
    // replaces the score ("9" refused in an "из 8" box, then "5" gives 5, not 05).
    if (event->type() == QEvent::KeyPress) {
        // the box has the focus and hands its keys on to its line edit, which may see them too
        auto *box = qobject_cast<QComboBox *>(watched);
        if (!box && qobject_cast<QLineEdit *>(watched))
            box = qobject_cast<QComboBox *>(watched->parent());
        QLineEdit *edit = box && taskOf(box) ? box->lineEdit() : nullptr;   // a task's score box
        const auto *key = static_cast<QKeyEvent *>(event);
        if (edit && edit->validator() && !key->text().isEmpty() && key->text().at(0).isPrint()
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            QString candidate = edit->text();
            int at = edit->cursorPosition();
            if (edit->hasSelectedText()) {
                at = edit->selectionStart();
                candidate.remove(at, edit->selectedText().size());
            }
            candidate.insert(at, key->text());
            if (edit->validator()->validate(candidate, at) == QValidator::Invalid)
                return true;
        }
    }
    // A score box is entered with its text selected, so the digits typed replace the score:
    // the line edit does so itself for Tab; a click would place the cursor after the focus.
    // So also when the focus comes back from the drop-down (Esc) or with the window.
    if (event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (auto *edit = qobject_cast<QLineEdit *>(watched); edit && reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason)
            QTimer::singleShot(0, edit, &QLineEdit::selectAll);
    }
    // PageUp / PageDown in a score box turn the scan's pages, never the score.
    if (event->type() == QEvent::KeyPress && qobject_cast<QComboBox *>(watched)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_PageDown || key->key() == Qt::Key_PageUp) {
            QScrollBar *bar = scanPane->view()->verticalScrollBar();
            bar->triggerAction(key->key() == Qt::Key_PageDown ? QAbstractSlider::SliderPageStepAdd
                                                              : QAbstractSlider::SliderPageStepSub);
            return true;
        }
    }
    return ChildWindow::eventFilter(watched, event);
}

// A refused task: brought into view, framed in red until its box changes, the focus in it.
void ScoringWindow::markRefused(QWidget *box)
{
    // the whole task in view (its title, score and comment), not only the refused box
    QRect task;
    if (const Task *t = taskOf(box))
        for (const QWidget *w : t->widgets)
            task |= w->geometry();
    // the box in the sheet's coordinates (a score box sits in a row with its maximum)
    const QRect boxRect(box->mapTo(sheetArea->widget(), QPoint()), box->size());
    const int room = sheetArea->viewport()->height();
    if (task.isValid() && task.height() <= room)
        sheetArea->ensureVisible(task.center().x(), task.center().y(), task.width() / 2, task.height() / 2);
    else if (task.isValid())   // taller than the view: the refused box whole, and above it as much of the task as fits
        sheetArea->verticalScrollBar()->setValue(std::max(task.top(), boxRect.bottom() + 8 - room));
    else
        sheetArea->ensureWidgetVisible(box);
    box->setStyleSheet(QStringLiteral("border: 2px solid red;"));
    box->setFocus();
}

// The score range and the comment rule, task by task from the highest id.
bool ScoringWindow::checkSheet()
{
    const std::optional<ScoreSheet::Refusal> refused = m_rules.firstRefusal();
    if (!refused)
        return true;
    for (const Task &t : std::as_const(m_tasks)) {
        if (t.id != refused->task)
            continue;
        if (refused->rule == ScoreSheet::Rule::Maximum) {
            markRefused(t.memo);
            Platform::get().information(QStringLiteral("Работу нельзя сохранить: у задания «%1» %2. Оценки остальных заданий "
                                                       "сохранены в черновике.")
                                            .arg(shownText(t.title, 200, 1), maximumRefused(t.max)));
        } else if (refused->rule == ScoreSheet::Rule::Range) {
            markRefused(t.score);
            Platform::get().information(QStringLiteral("Оценка за задание должна быть целым числом от 0 до ")
                                        + QString::number(qMax(t.max, 0)));
        } else {
            markRefused(t.memo);
            Platform::get().information(QStringLiteral("У задания, оцененного не на максимальный балл, отсутствует "
                                                       "комментарий. Необходимо обосновать свое решение"));
        }
    }
    return false;
}

namespace {
// A failed save in the expert's words: why, whether anything was kept, and that the sheet is safe.
QString saveFailure(const std::exception &e)
{
    const bool saysKept = dynamic_cast<const ConnectionRestored *>(&e) || dynamic_cast<const OutcomeUnknown *>(&e)
                          || dynamic_cast<const ServerUnavailable *>(&e) || dynamic_cast<const LockConflict *>(&e)
                          || dynamic_cast<const ValueRefused *>(&e);
    return withReason(QStringLiteral("При сохранении возникла ошибка"), e) + QStringLiteral("\n\r")
           + (saysKept ? QString() : QStringLiteral("Ничего не сохранено. "))
           + QStringLiteral("Оценки остаются в листе и в черновике на этом компьютере.");
}
} // namespace

void ScoringWindow::save()
{
    if (m_workId <= 0 || m_saving)
        return;
    // closed meanwhile (its close waits), not while this goes on: to the next sheet included
    const Busy busy(this);
    // the results are the expert's who opened the sheet
    if (!ExpertSession::current().isStill(m_sheetExpert)) {
        Platform::get().information(QStringLiteral("Оценочный лист открыт другим пользователем. Откройте работу заново."));
        return;
    }
    if (m_oversized > 0) {   // no sheet to store: the work stays unscored
        Platform::get().error(oversizedText(m_oversized));
        return;
    }
    if (!checkSheet())
        return;
    const int work = m_workId;
    const QList<TaskScore> scores = m_rules.rows();
    progressBar->setRange(0, int(m_tasks.size()));
    progressBar->setValue(0);
    progressBar->show();
    // every comment must fit the column before the first row is written
    QStringList comments;
    for (const Task &t : std::as_const(m_tasks))
        comments << t.memo->toPlainText();
    struct Stored {
        qsizetype refused = -1;   // the task whose comment the column cannot hold
        QString refusal;
        ScoringData::ScoreSave outcome = ScoringData::ScoreSave::Saved;
        std::optional<ScoringData::WorkOwner> owner;   // read before the save when a copy is to be made
    } stored;
    try {
        // off this thread: the window paints and hears its answers while the server works,
        // and goes on only once the commit is known
        QPointer<QProgressBar> bar(progressBar);
        const auto progress = [bar](int done) {
            QMetaObject::invokeMethod(qApp, [bar, done] {
                if (bar)
                    bar->setValue(done);
            }, Qt::QueuedConnection);
        };
        m_saving = true;
        const auto saving = qScopeGuard([this] { m_saving = false; });
        // a marked scan's checked copy needs the work's owner: read in the save's transaction, so
        // that a server gone right after the commit cannot leave a stored sheet without its copy
        const bool marked = !scanPane->view()->marks().isEmpty();
        stored = DataReader::await<Stored>([work, expert = m_sheetExpert, scores, comments, progress, marked] {
            for (qsizetype i = 0; i < comments.size(); ++i)
                if (QString refusal = ScoringData::commentRefusal(comments.at(i)); !refusal.isEmpty())
                    return Stored{i, refusal};
            std::optional<ScoringData::WorkOwner> owner;
            const ScoringData::ScoreSave outcome = ScoringData::saveScores(work, expert, scores, progress, marked ? &owner : nullptr);
            return Stored{-1, {}, outcome, std::move(owner)};
        });
    } catch (const std::exception &e) {
        // Nothing was stored; the sheet stays as typed for another try, and in the drafts.
        m_drafts->writeAnyway();
        progressBar->hide();
        Platform::get().information(saveFailure(e), QString::fromUtf8(e.what()));
        offerOtherNetworkAfter(e);
        return;
    }
    progressBar->hide();
    if (stored.refused >= 0) {
        Memo *memo = m_tasks.at(stored.refused).memo;
        acceptedIn(memo, stored.refusal);
        markRefused(memo);
        return;
    }
    const ScoringData::ScoreSave outcome = stored.outcome;
    // the comments just stored are the expert's earlier ones from now on: read again with the next sheet
    ++m_saves;
    m_ahead.comments.reset();
    // marked on screen: the checked copy is made from the scan and the sheet as saved
    std::optional<CheckedCopies::Copy> copy;
    if (outcome == ScoringData::ScoreSave::Saved && !scanPane->view()->marks().isEmpty())
        copy = checkedCopy(work, stored.owner);
    // stored: the draft has served its purpose; another sheet stored first: the draft keeps this one
    if (outcome == ScoringData::ScoreSave::Saved)
        m_drafts->saved(work, m_sheetExpert);
    else
        m_drafts->writeAnyway();
    // the next work is the one below the saved one in the order on screen (above, if it was
    // the last), found again by its id once the saved one has left the list
    int next = 0;
    const ScoringData::WorkRows shown(works->query());
    if (const int row = shown.rowOf(work); row >= 0)
        next = shown.workId(row + 1 < shown.count() ? row + 1 : row - 1);   // 0 when it was the only one
    clearSheet();
    scanPane->clear();
    // the list is not read again: the saved work leaves it, and the count follows (a work with
    // no tasks has no results, so it is still among the works to score)
    const bool scored = outcome == ScoringData::ScoreSave::AlreadyScored || !scores.isEmpty();
    m_leavingList = true;
    if (scored)
        ScoringData::takeOffList(work);
    m_leavingList = false;
    if (outcome == ScoringData::ScoreSave::Saved && scored) {
        ++m_progressAsked;   // newer than any count still coming
        ++m_expertProgress.scored;
        showProgress();
    } else {
        updateProgress();   // stored elsewhere, maybe counted already: the server says
    }
    if (copy)
        makeCheckedCopy(*copy);
    // on to the next unscored work, the one that took the saved work's place in the list: shown
    // behind the box that says the sheet is stored, so that the expert reads on while it is up
    const ScoringData::WorkRows list(works->query());
    if (list.count() > 0) {
        const int row = list.rowOf(next);
        works->setCurrentIndex(works->model()->index(row >= 0 ? row : 0, 0));
        workChosen();   // the row may be current already: it took the saved one's place
    }
    Platform::get().information(outcome == ScoringData::ScoreSave::AlreadyScored
                                    ? QStringLiteral("Эта работа уже оценена. Повторное сохранение невозможно.")
                                    : QStringLiteral("Данные сохранены"));
    if (m_workId > 0)
        focusFirstScore();
    readListedScans(true);   // and works assigned meanwhile join the list
}

// What the checked copy of the work just saved is made of: the scan shown, the marks and the sheet.
// A copy that cannot be made says why in the window; the scores are stored whatever happens to it.
std::optional<CheckedCopies::Copy> ScoringWindow::checkedCopy(int work, const std::optional<ScoringData::WorkOwner> &owner)
{
    const QString original = scanPane->shownFile(work);
    if (!owner || original.isEmpty()) {
        m_copyNote = QStringLiteral("Проверенная копия не создана: скан работы недоступен.");
        showCopies();
        return std::nullopt;
    }
    return CheckedCopies::Copy{work, m_sheetExpert, owner->discipline, owner->participant, original, scanPane->view()->marks(),
                               CheckedCopies::scorePage(owner->disciplineName, owner->participant, owner->classStudy, m_rules)};
}

void ScoringWindow::makeCheckedCopy(const CheckedCopies::Copy &copy)
{
    QPointer<ScoringWindow> self(this);
    const int net = ExpertSession::network();
    CheckedCopies::get().make(copy, [self, net, code = copy.participant](const Outcome &outcome) {
        if (!outcome.ok()) {
            const QString &failure = outcome.failure;
            EventLog::write(QStringLiteral("Проверенные копии"), QStringLiteral("Не создана для работы ") + QString::number(code) + QStringLiteral(": ") + failure);
            if (self) {
                self->m_copyNote = QStringLiteral("Проверенная копия работы %1 не создана: %2. Оценки сохранены.").arg(code).arg(failure);
                self->showCopies();
            }
            return;
        }
        CheckedCopies::get().sendPending(net);
    });
}

void ScoringWindow::showCopies()
{
    const int waiting = CheckedCopies::get().pending();
    QStringList lines;
    if (waiting > 0)
        lines << QStringLiteral("Проверенные копии ожидают отправки: ") + QString::number(waiting);
    if (!m_sendFailure.isEmpty() && waiting > 0)
        lines << m_sendFailure;
    if (!m_copyNote.isEmpty())
        lines << m_copyNote;
    lines << CheckedCopies::get().refusals();
    copiesLabel->setText(lines.join(u'\n'));
    copiesLabel->setVisible(!lines.isEmpty());
}

void ScoringWindow::aboutToClose()
{
    QSettings().setValue(QStringLiteral("estimate/panes"), panes->saveState());
    clearSheet();
    ScoringData::closeQueries();
}
