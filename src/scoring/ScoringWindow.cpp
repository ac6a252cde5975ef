#include "scoring/ScoringWindow.h"
#include "scoring/CommentList.h"
#include "scoring/CopiesLine.h"
#include "scoring/DraftAutosave.h"
#include "scoring/ScoringTools.h"
#include "scoring/TaskByTask.h"
#include "scoring/WorkListPane.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QVBoxLayout>

#include "data/DataReader.h"
#include "data/ExpertSession.h"
#include "data/ScanSource.h"
#include "data/SessionData.h"
#include "widgets/Fields.h"
#include "widgets/Platform.h"
#include "widgets/ScanPane.h"

ScoringWindow::ScoringWindow(QWidget *parent)
    : ChildWindow(QStringLiteral("Оценивание работ участников общеобразовательных мероприятий"), parent)
{
    resize(1180, 620);
    setWorkWindow(QStringLiteral("TFormEstimateWork"));   // a scan is read here: large screens give it their room
    m_reader = new SheetReader(this, windowTitle());
    // what the window opens with, read off this thread before its parts are made: the active
    // period (the drafts') and the list
    const int expert = ExpertSession::current().expertId;
    int period = 0;
    const ListRead listed = DataReader::await<ListRead>([expert, &period] {
        period = SessionData::activePeriod();
        return ScoringData::workListRows(expert);
    });
    auto *layout = new QVBoxLayout(this);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    panes = splitter;
    splitter->setObjectName(QStringLiteral("Splitter"));
    splitter->setChildrenCollapsible(false);
    list = new WorkListPane(splitter, windowTitle());
    works = list->works;
    progressLabel = list->progress;
    connect(list, &WorkListPane::chosen, this, [this] { runCommand([this] { workChosen(); }); });
    connect(list, &WorkListPane::relisted, this, &ScoringWindow::updateProgress);
    splitter->addWidget(list);
    scanPane = new ScanPane(splitter);
    scanPane->setMinimumWidth(200);
    scanPane->setMarking(true);   // the expert may check the work on screen
    splitter->addWidget(scanPane);
    sheet = new SheetPanel(splitter);
    splitter->addWidget(sheet);
    sheetArea = sheet->area;
    saveButton = sheet->saveButton;
    workLabel = sheet->workLabel;
    draftLabel = sheet->draftLabel;
    totalLabel = sheet->totalLabel;
    copiesLabel = sheet->copiesLabel;
    oversizedLabel = sheet->oversizedLabel;
    connect(saveButton, &QPushButton::clicked, this, [this] { runCommand([this] { save(); }); });
    connect(sheet, &SheetPanel::edited, this, &ScoringWindow::sheetEdited);
    connect(sheet, &SheetPanel::pageKey, this, [this](bool forward) {
        scanPane->view()->verticalScrollBar()->triggerAction(forward ? QAbstractSlider::SliderPageStepAdd
                                                                     : QAbstractSlider::SliderPageStepSub);
    });
    connect(m_reader, &SheetReader::scanKnown, scanPane, &ScanPane::showWork);
    splitter->setStretchFactor(1, 1);
    splitter->setStretchFactor(2, 1);
    // the expert's own arrangement of the three panes comes back
    if (!splitter->restoreState(QSettings().value(QStringLiteral("estimate/panes")).toByteArray())) {
        splitter->setSizes({260, 380, 340});
        list->widenFromNext(splitter);
    }
    layout->addWidget(splitter, 1);
    layout->addLayout(buildBottom());

    bindKeys();
    bindDrafts(period);
    m_byTask = new TaskByTask(sheet, scanPane, m_drafts, list, tools->byTask);
    connect(m_byTask, &TaskByTask::nextChanged, this, &ScoringWindow::prefetchNext);
    connect(m_reader, &SheetReader::aheadRead, m_byTask, &TaskByTask::readAhead);
    CheckedCopies::get().sendPending(ExpertSession::network());   // what an earlier day left
    setSheet(0);
    showList(listed);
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
    bottom->addStretch();
    tools = new ScoringTools(this, [this] { m_byTask->toggle(); }, [this] { saveComplete(); });
    bottom->addWidget(tools);   // beside "Закрыть": the sheet keeps its height
    return bottom;
}

// The keys of the grader's bench, anywhere in the window.
void ScoringWindow::bindKeys()
{
    const auto key = [this](const QKeySequence &sequence, const std::function<void()> &action) { bindCommandKey(this, sequence, action); };
    key(QKeySequence(Qt::CTRL | Qt::Key_Down), [this] { openWork(1); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Up), [this] { openWork(-1); });
    for (int k = 1; k <= 9; ++k)
        key(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_0 + k)), [this, k] { sheet->focusTask(k); });
    key(QKeySequence::Save, [this] {
        if (saveButton->isEnabled())
            save();
    });
    key(QKeySequence::HelpContents, [] { Platform::get().information(SheetPanel::keyList()); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Plus), [this] { scanPane->view()->zoomIn(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { scanPane->view()->zoomIn(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { scanPane->view()->zoomOut(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_0), [this] { scanPane->view()->fitWidth(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_R), [this] { scanPane->view()->rotate(); });
    setHint(this, QStringLiteral("F1 — клавиши"));   // the whole list would be cut in the status bar
}

// Drafts: written at most once a second while typing, and when the focus leaves a box.
void ScoringWindow::bindDrafts(int period)
{
    m_drafts = new DraftAutosave(this, sheetArea, period, [this]() -> std::optional<Draft> {
        if (m_workId <= 0)
            return std::nullopt;
        Draft draft{m_workId, m_sheetExpert, m_drafts->period(), QDateTime::currentDateTimeUtc(), {}, {}};
        draft.tasks = sheet->rules().draftTasks();
        draft.marks = scanPane->view()->marks();
        return draft;
    });
    m_drafts->readWorks(ExpertSession::current().expertId);
    works->setRowMark([this](int row) { return m_drafts->works().contains(list->rows().workId(row)); },
                      QStringLiteral("Есть несохранённый черновик оценочного листа"));
    connect(m_drafts, &DraftAutosave::worksChanged, works, &Grid::refreshMarks);
    connect(scanPane->view(), &ScanView::marksChanged, this, [this] { sheetEdited(); });
}

ScoringWindow::~ScoringWindow()
{
    // the sheet's boxes lose the focus as they go: by then the window is no longer whole
    m_drafts->finish();
    DataReader::release();   // a stock server's connections are few: the window's own stays
}

void ScoringWindow::setSheet(int workId)
{
    m_workId = workId;
    m_sheetExpert = workId > 0 ? ExpertSession::current().expertId : -1;
    saveButton->setEnabled(workId > 0);
}

void ScoringWindow::reload()
{
    // read off this thread: the window paints while the list comes
    const int expert = ExpertSession::current().expertId;
    showList(DataReader::await<ListRead>([expert] { return ScoringData::workListRows(expert); }));
}

void ScoringWindow::showList(const ListRead &read)
{
    list->show(read);
    updateProgress();
    m_reader->forgetListed();
    readListedScans(false);
}

// The listed works' scans, so that a row change asks for its scan at once. They are what the
// server lists now: with `followServer`, a list on screen that differs (works assigned or taken
// away meanwhile) is read again, the expert's row kept, unless a save or a sheet under way moves
// the list itself (the next look follows).
void ScoringWindow::readListedScans(bool followServer)
{
    const int expert = ExpertSession::current().expertId;
    const auto settled = [this] { return !closed() && ChildWindow::busyWindows() == 0; };
    m_reader->readListed(expert, [this, expert, followServer, settled](const QSet<int> &listed) {
        if (followServer && settled())
            list->follow(expert, listed, settled);
    });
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

void ScoringWindow::updateProgress()
{
    progressLabel->read(ExpertSession::current().expertId, m_workId, m_prefix);
}

void ScoringWindow::openWork(int step)
{
    const ScoringData::WorkRows rows = list->rows();
    if (rows.count() == 0)
        return;
    const int current = list->currentRow();
    // with no sheet open yet, the row the list stands on is the one to open; at the list's end
    // (or its discipline's) the sheet stays
    int row = current >= 0 ? (m_workId > 0 ? stepRow(rows, current, step) : current) : (step > 0 ? 0 : rows.count() - 1);
    list->setCurrentRow(row >= 0 ? row : std::max(current, 0));   // the sheet follows the row
    workChosen();   // the row may have been current already without its sheet
    sheet->focusFirst();
}

void ScoringWindow::workChosen()
{
    if (list->moving())
        return;   // the saved work's row going: the next sheet opens once the expert is told
    const int row = list->currentRow();
    if (row < 0)
        return;   // a re-read list has no current row yet: the sheet stays as it is
    const ScoringData::WorkRows rows = list->rows();
    const int work = rows.workId(row);
    if (work == m_workId)
        return;   // the sheet of this work is on screen already, as typed
    m_prefix = rows.prefix(row);
    m_byTask->opening(m_prefix);
    SheetReader::Sheet read;
    try {
        std::optional<Busy> busy;   // a sheet not read ahead is waited for
        if (!m_reader->holds(work))
            busy.emplace(this);
        read = m_reader->take(work);
    } catch (...) {
        clearSheet();   // no sheet rather than the last one beside this work's scan
        throw;
    }
    scanPane->showWork(read.scan);   // asked for already when it was read: the pane knows it
    showSheet(read);
    workLabel->setText(QStringLiteral("Работа: ") + rows.name(row));
    draftLabel->setText(QStringLiteral("Восстановлен несохранённый черновик от ")
                        + m_draftRestored.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    draftLabel->setVisible(m_draftRestored.isValid());
    m_byTask->shown(work, m_sheetExpert);
    updateProgress();
    prefetchNext();   // the next one is read while this one is scored
}

void ScoringWindow::clearSheet()
{
    m_drafts->stop();   // nothing typed goes with the sheet
    m_draftRestored = QDateTime();
    sheet->clear();
    scanPane->view()->setMarks({});   // the next sheet brings its own
    setSheet(0);
}

// The work that comes next (the one below in the list, or above at its end): its sheet read on the
// reader's connection and its scan rendered, while this one is scored.
void ScoringWindow::prefetchNext()
{
    const ScoringData::WorkRows rows = list->rows();
    const int current = list->currentRow();
    const int row = m_workId > 0 && current >= 0 ? std::max(stepRow(rows, current, 1), stepRow(rows, current, -1)) : -1;
    if (row >= 0)
        m_reader->readAhead(rows.workId(row), m_sheetExpert);
}

// The row Ctrl+Up / Ctrl+Down go to from `from`: one task alone goes through its discipline's
// works only. -1: none that way.
int ScoringWindow::stepRow(const ScoringData::WorkRows &rows, int from, int step) const
{
    int row = from + step;
    while (row >= 0 && row < rows.count() && m_byTask->passesOver(rows.prefix(row)))
        row += step;
    return row < rows.count() ? row : -1;
}

void ScoringWindow::showSheet(const SheetReader::Sheet &read)
{
    clearSheet();
    const bool whole = sheet->show(read.tasks);
    setSheet(read.work);   // an oversized sheet is refused, its work open with its scan beside
    if (!whole)
        return;
    sheet->chainTabs(works);
    if (read.comments)
        sheet->commentList()->use(*read.comments);
    else
        sheet->commentList()->read(m_sheetExpert, read.work, windowTitle());
    fillFromDraft();
}

// A sheet typed before and not saved comes back as it was typed: the expert's own, this period's.
void ScoringWindow::fillFromDraft()
{
    const std::optional<Draft> draft = m_drafts->load(m_workId, m_sheetExpert);
    scanPane->view()->setMarks(draft ? draft->marks : QList<ScanMark>());
    if (!draft)
        return;
    sheet->fill(draft->tasks);
    m_draftRestored = draft->savedAt.isValid() ? draft->savedAt : QDateTime::currentDateTime();
}

void ScoringWindow::sheetEdited()
{
    if (m_workId > 0)
        m_drafts->edited();
    m_byTask->edited();
}

DraftStore *ScoringWindow::drafts() const
{
    return m_drafts->store();
}

QCompleter *ScoringWindow::commentList() const
{
    return sheet->commentList()->completer();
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
    if (sheet->oversized() > 0) {   // no sheet to store: the work stays unscored
        Platform::get().error(sheet->oversizedText());
        return;
    }
    if (!sheet->check())
        return;
    const int work = m_workId;
    const QList<TaskScore> scores = sheet->rules().rows();
    progressBar->setRange(0, int(scores.size()));
    progressBar->setValue(0);
    progressBar->show();
    ScoringData::SheetSave stored;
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
        stored = DataReader::await<ScoringData::SheetSave>([work, expert = m_sheetExpert, scores, progress, marked] {
            return ScoringData::saveSheet(work, expert, scores, progress, marked);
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
        sheet->refuseComment(stored.refused, stored.refusal);
        return;
    }
    // the comments just stored are the expert's earlier ones from now on: read again with the next sheet
    m_reader->saved();
    // another sheet stored first: the draft keeps this one
    if (stored.outcome != ScoringData::ScoreSave::Saved)
        m_drafts->writeAnyway();
    const int next = list->rowAfter(work);
    // marked on screen: the checked copy is made from the scan and the sheet as saved
    const QString original = scanPane->shownFile(work);
    const QList<ScanMark> marks = scanPane->view()->marks();
    const ScoreSheet rules = sheet->rules();
    const int expert = m_sheetExpert;
    clearSheet();
    scanPane->clear();
    recordStored({work, stored, rules, marks}, expert, original);
    // on to the next unscored work, the one that took the saved work's place in the list: shown
    // behind the box that says the sheet is stored, so that the expert reads on while it is up
    openInstead(next);
    Platform::get().information(stored.outcome == ScoringData::ScoreSave::AlreadyScored
                                    ? QStringLiteral("Эта работа уже оценена. Повторное сохранение невозможно.")
                                    : QStringLiteral("Данные сохранены"));
    if (m_workId > 0)
        sheet->focusFirst();
    readListedScans(true);   // and works assigned meanwhile join the list
}

// The work whose sheet left the screen with its save: the next one opens, found by its id once
// the saved one has left the list (else the first listed).
void ScoringWindow::openInstead(int next)
{
    if (list->select(next))
        workChosen();   // the row may be current already: it took the saved one's place
}

// A sheet stored (or found stored before): the draft has served, the work leaves the list held
// (which is not read again), the count follows, and a marked scan's checked copy is made.
void ScoringWindow::recordStored(const CompleteSaves::Stored &s, int expert, const QString &original)
{
    const bool saved = s.save.outcome == ScoringData::ScoreSave::Saved;
    std::optional<CheckedCopies::Copy> copy;
    if (saved && !s.marks.isEmpty())
        copy = sheet->copiesLabel->copyOf(s.work, expert, s.save.owner, original, s.marks, s.sheet);
    if (saved)
        m_drafts->saved(s.work, expert);
    // a work with no tasks has no results, so it is still among the works to score
    const bool scored = !saved || !s.sheet.isEmpty();
    if (scored)
        list->takeOff(s.work);
    if (saved && scored)
        progressLabel->counted();
    else
        updateProgress();   // stored elsewhere, maybe counted already: the server says
    if (copy)
        sheet->copiesLabel->make(*copy, ExpertSession::network());
}

// "Сохранить заполненные": the sheet on screen counts as typed so far.
void ScoringWindow::saveComplete()
{
    if (m_saving)
        return;
    const Busy busy(this);
    m_drafts->writeNow();
    const int expert = ExpertSession::current().expertId;
    const ScoringData::WorkRows rows = list->rows();
    QList<CompleteSaves::Work> listed;
    for (int row = 0; row < rows.count(); ++row)
        if (m_drafts->works().contains(rows.workId(row)))
            listed.append({rows.workId(row), rows.name(row)});
    const int onScreen = m_workId;
    const int next = list->rowAfter(onScreen);
    bool screenSaved = false;
    m_saving = true;
    const auto saving = qScopeGuard([this] { m_saving = false; });
    CompleteSaves::run(listed, *m_drafts, expert, progressBar, [&](const CompleteSaves::Stored &s) {
        m_reader->saved();
        if (s.work == onScreen) {   // its sheet and scan go with it
            screenSaved = true;
            clearSheet();
            scanPane->clear();
        }
        // a marked scan's copy is made from the scan kept on this computer, if it is
        ScanSource::Source from = ScanSource::Source::None;
        const std::optional<WorkScan> scan = m_reader->listedScan(s.work);
        recordStored(s, expert, scan ? ScanSource::onDisk(*scan, &from) : QString());
    });
    if (screenSaved)
        openInstead(next);
    readListedScans(true);
}

void ScoringWindow::aboutToClose()
{
    QSettings().setValue(QStringLiteral("estimate/panes"), panes->saveState());
    clearSheet();
    ScoringData::closeQueries();
}
