#include "scoring/SheetPanel.h"
#include "scoring/CommentList.h"
#include "scoring/CopiesLine.h"
#include "scoring/TaskControls.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QValidator>
#include <QVBoxLayout>

#include "widgets/Fields.h"
#include "widgets/Memo.h"
#include "widgets/Platform.h"

namespace {
// More tasks than any contest's work has is damaged data: built, such a sheet would hold the window
// for seconds, and it could not be checked by anyone.
constexpr qsizetype kMaxSheetTasks = 300;
} // namespace

SheetPanel::SheetPanel(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    area = new QScrollArea(this);
    layout->addWidget(captionFor(area, QStringLiteral("Оценочный лист:"), this));
    workLabel = plainLabel(QString(), this);
    workLabel->setObjectName(QStringLiteral("LabelWork"));
    QFont bold = workLabel->font();
    bold.setBold(true);
    workLabel->setFont(bold);
    workLabel->setWordWrap(true);   // a narrow pane wraps the header, never cuts the work's code
    layout->addWidget(workLabel);
    draftLabel = plainLabel(QString(), this);
    draftLabel->setObjectName(QStringLiteral("LabelDraft"));
    draftLabel->setWordWrap(true);
    draftLabel->hide();
    layout->addWidget(draftLabel);
    taskRow = new QWidget(this);   // the task chosen over its progress, each line whole
    auto *taskLines = new QVBoxLayout(taskRow);
    taskLines->setContentsMargins(0, 0, 0, 0);
    auto *taskLine = new QHBoxLayout;
    taskChoice = new QComboBox(taskRow);
    taskChoice->setObjectName(QStringLiteral("ComboTaskAlone"));
    taskChoice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    taskChoice->setMinimumContentsLength(12);
    taskLine->addWidget(captionFor(taskChoice, QStringLiteral("По заданию:"), taskRow));
    taskLine->addWidget(taskChoice, 1);
    taskLines->addLayout(taskLine);
    taskProgressLabel = plainLabel(QString(), taskRow);
    taskProgressLabel->setObjectName(QStringLiteral("LabelTaskProgress"));
    taskLines->addWidget(taskProgressLabel);
    connect(taskChoice, &QComboBox::activated, this, [this](int index) { chooseOnly(index + 1); });
    taskRow->hide();
    layout->addWidget(taskRow);
    area->setObjectName(QStringLiteral("ScrollBox1"));
    area->setWidgetResizable(true);
    auto *sheet = new QWidget(area);
    m_sheet = new QVBoxLayout(sheet);
    m_sheet->addStretch();   // the sheet stacks from the top
    area->setWidget(sheet);
    oversizedLabel = plainLabel(QString(), this);   // over the empty sheet
    oversizedLabel->setWordWrap(true);
    oversizedLabel->hide();
    layout->addWidget(oversizedLabel);
    layout->addWidget(area, 1);
    totalLabel = plainLabel(QString(), this);
    totalLabel->setObjectName(QStringLiteral("LabelTotal"));
    totalLabel->setFont(bold);
    layout->addWidget(totalLabel);
    copiesLabel = new CopiesLine(this);
    layout->addWidget(copiesLabel);
    auto *saveRow = new QHBoxLayout;
    saveButton = hintedButton(this, QStringLiteral("Сохранить"), "BitBtn1", QStringLiteral("Сохранить в БД результаты экспертного оценивания"));
    saveRow->addWidget(saveButton);
    auto *warning = new QLabel(
        QStringLiteral("Будьте предельно внимательны! Сохранив результаты проверки, Вы уже не сможете их изменить."), this);
    QFont wf = warning->font();
    wf.setPixelSize(13);
    wf.setBold(true);
    warning->setFont(wf);
    warning->setStyleSheet(QStringLiteral("color: palette(link);"));   // blue on light, light on dark palettes
    warning->setAlignment(Qt::AlignCenter);
    warning->setWordWrap(true);
    saveRow->addWidget(warning, 1);
    layout->addLayout(saveRow);
    setMinimumWidth(260);
    m_comments = new CommentList(this);
}

QString SheetPanel::keyList()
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
                          "Окно\n"
                          "   Ctrl+T — по заданию: одно задание во всех работах\n"
                          "   Ctrl+Shift+S — сохранить все заполненные листы из черновиков\n"
                          "   Ctrl+I — моя статистика\n"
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

QString SheetPanel::oversizedText() const
{
    return QStringLiteral("Заданий в работе: %1, больше %2: оценочный лист не открывается (данные повреждены). "
                          "Сообщите администратору.")
        .arg(m_oversized)
        .arg(kMaxSheetTasks);
}

void SheetPanel::clear()
{
    m_rules = ScoreSheet();
    m_wholeTitles.clear();
    if (!m_tasks.isEmpty()) {
        // dropped while hidden: a visible sheet repaints and lays out what is left after each one
        QWidget *sheet = area->widget();
        if (QWidget *focus = QApplication::focusWidget(); focus && sheet->isAncestorOf(focus))
            focus->clearFocus();   // not handed on along the sheet as it goes
        const bool visible = sheet->isVisible();
        sheet->hide();
        for (const Task &t : std::as_const(m_tasks))
            qDeleteAll(t.widgets);
        sheet->setVisible(visible);
    }
    m_tasks.clear();
    m_someHidden = false;
    m_oversized = 0;
    oversizedLabel->hide();
    workLabel->clear();
    draftLabel->hide();
    totalLabel->clear();   // the total goes with its sheet
}

bool SheetPanel::show(const QList<ScoreSheet::Task> &tasks)
{
    clear();
    if (tasks.size() > kMaxSheetTasks) {
        m_oversized = int(tasks.size());
        oversizedLabel->setText(oversizedText());
        oversizedLabel->show();
        updateTotal();
        return false;
    }
    m_rules = ScoreSheet(tasks);
    QWidget *sheet = area->widget();
    // Tasks come by descending id and each task's controls are made from the bottom up; on screen
    // they read by ascending id, title first. They go into the layout at the end, in one pass, so
    // that a sheet of many tasks is built in linear time.
    QList<QWidget *> onScreen;   // bottom to top
    for (const ScoreSheet::Task &def : tasks) {
        const TaskControls c = makeTaskControls(def, sheet);
        Memo *memo = c.memo;
        QComboBox *score = c.score;
        connect(memo, &QPlainTextEdit::textChanged, this, [this, memo, task = def.id] {
            m_rules.setComment(task, memo->toPlainText());
            changed();
            if (m_comments->isOpenUnder(memo))   // the list of earlier comments follows what is typed
                offerComments(memo);
        });
        memo->installEventFilter(this);   // Ctrl+Space
        connect(score, &QComboBox::currentTextChanged, this, [this, task = def.id](const QString &text) {
            m_rules.setScore(task, text);
            changed();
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
    area->verticalScrollBar()->setValue(0);   // from the first task's title, whatever the last sheet's offset
    taskChoice->clear();
    for (qsizetype i = m_tasks.size() - 1, n = 1; i >= 0; --i, ++n)
        taskChoice->addItem(QStringLiteral("%1. ").arg(n) + shownText(m_tasks.at(i).title, 80, 1));
    applyOnly();
    updateTotal();
    return true;
}

void SheetPanel::fill(const QList<DraftTask> &typed)
{
    m_filling = true;
    m_rules.fill(typed, kCommentLength);   // cut to what the boxes take
    for (const Task &t : std::as_const(m_tasks)) {
        t.score->setEditText(m_rules.scoreText(t.id));
        t.memo->setPlainText(m_rules.comment(t.id));
    }
    m_filling = false;
    updateTotal();
}

void SheetPanel::changed()
{
    if (m_filling)
        return;   // the total once the whole draft is in
    updateTotal();
    emit edited();
}

QStringList SheetPanel::comments() const
{
    QStringList all;
    for (const Task &t : m_tasks)
        all << t.memo->toPlainText();
    return all;
}

void SheetPanel::chainTabs(QWidget *before)
{
    QWidget *previous = before;
    for (qsizetype i = m_tasks.size() - 1; i >= 0; --i) {
        for (QWidget *w : {static_cast<QWidget *>(m_tasks.at(i).score), static_cast<QWidget *>(m_tasks.at(i).memo)}) {
            QWidget::setTabOrder(previous, w);
            previous = w;
        }
    }
    QWidget::setTabOrder(previous, saveButton);
}

// The running total, and the tasks below their maximum still without a comment, as one types.
void SheetPanel::updateTotal()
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

void SheetPanel::showOnly(int ordinal)
{
    m_only = std::max(ordinal, 0);
    applyOnly();
}

void SheetPanel::chooseOnly(int ordinal)
{
    showOnly(ordinal);
    emit onlyChanged(m_only);
    focusFirst();
}

// A task alone beyond this sheet's shows the whole sheet, the choice kept for the next one.
void SheetPanel::applyOnly()
{
    const qsizetype alone = m_only <= m_tasks.size() ? m_only : 0;
    if (alone > 0 || m_someHidden) {
        QWidget *sheet = area->widget();
        const bool visible = sheet->isVisible();
        sheet->hide();   // laid out once, as it shows again
        for (qsizetype i = 0; i < m_tasks.size(); ++i)
            for (QWidget *w : m_tasks.at(i).widgets)
                w->setVisible(alone == 0 || m_tasks.size() - i == alone);
        sheet->setVisible(visible);
        m_someHidden = alone > 0;
        area->verticalScrollBar()->setValue(0);
    }
    taskRow->setVisible(m_only > 0 && !m_tasks.isEmpty());
    if (alone > 0)
        taskChoice->setCurrentIndex(int(alone - 1));
}

int SheetPanel::taskId(int ordinal) const
{
    return ordinal >= 1 && ordinal <= m_tasks.size() ? m_tasks.at(m_tasks.size() - ordinal).id : 0;
}

int SheetPanel::focusedTask() const
{
    const QWidget *focus = QApplication::focusWidget();
    for (qsizetype i = 0; focus && i < m_tasks.size(); ++i)
        if (m_tasks.at(i).score->isAncestorOf(focus) || focus == m_tasks.at(i).score || focus == m_tasks.at(i).memo)
            return int(m_tasks.size() - i);
    return 0;
}

void SheetPanel::focusFirst()
{
    focusTask(m_only > 0 && m_only <= m_tasks.size() ? m_only : 1);
}

void SheetPanel::focusTask(int ordinal)
{
    if (ordinal < 1 || ordinal > m_tasks.size())
        return;
    if (m_only > 0 && ordinal != m_only) {   // Alt+digit with a task alone: that task alone
        showOnly(ordinal);
        emit onlyChanged(m_only);
    }
    // on screen the tasks read by ascending id: the last of the query's order comes first
    const Task &task = m_tasks.at(m_tasks.size() - ordinal);
    QComboBox *box = task.score;
    // the task's score and its comment (below it) in view together, as far as the view holds them
    QWidget *sheet = area->widget();
    const QRect both = QRect(box->parentWidget()->mapTo(sheet, QPoint()), box->parentWidget()->size())
                           .united(QRect(task.memo->mapTo(sheet, QPoint()), task.memo->size()));
    if (both.height() + 4 <= area->viewport()->height())
        area->ensureVisible(both.center().x(), both.center().y(), both.width() / 2 + 2, both.height() / 2 + 2);
    else
        area->verticalScrollBar()->setValue(both.top());
    box->setFocus(Qt::TabFocusReason);
    box->lineEdit()->selectAll();   // also when the focus arrives later, with the window
}

const SheetPanel::Task *SheetPanel::taskOf(const QWidget *control) const
{
    for (const Task &t : m_tasks)
        if (control == t.score || control == t.memo)
            return &t;
    return nullptr;
}

void SheetPanel::offerComments(Memo *memo)
{
    if (const Task *task = taskOf(memo))
        m_comments->offer(memo, task->id);
}

bool SheetPanel::eventFilter(QObject *watched, QEvent *event)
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
            emit pageKey(key->key() == Qt::Key_PageDown);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// A refused task: brought into view, framed in red until its box changes, the focus in it.
void SheetPanel::markRefused(QWidget *box)
{
    if (m_only > 0 && !box->isVisibleTo(area->widget())) {   // a task not shown: the whole sheet, to see it
        showOnly(0);
        emit onlyChanged(0);
    }
    // the whole task in view (its title, score and comment), not only the refused box
    QRect task;
    if (const Task *t = taskOf(box))
        for (const QWidget *w : t->widgets)
            task |= w->geometry();
    // the box in the sheet's coordinates (a score box sits in a row with its maximum)
    const QRect boxRect(box->mapTo(area->widget(), QPoint()), box->size());
    const int room = area->viewport()->height();
    if (task.isValid() && task.height() <= room)
        area->ensureVisible(task.center().x(), task.center().y(), task.width() / 2, task.height() / 2);
    else if (task.isValid())   // taller than the view: the refused box whole, and above it as much of the task as fits
        area->verticalScrollBar()->setValue(std::max(task.top(), boxRect.bottom() + 8 - room));
    else
        area->ensureWidgetVisible(box);
    box->setStyleSheet(QStringLiteral("border: 2px solid red;"));
    box->setFocus();
}

void SheetPanel::refuseComment(qsizetype task, const QString &refusal)
{
    Memo *memo = m_tasks.at(task).memo;
    acceptedIn(memo, refusal);
    markRefused(memo);
}

// The score range and the comment rule, task by task from the highest id.
bool SheetPanel::check()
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
