/*
 * Offers earlier comments in a completer popup shared by several comment boxes. read fetches the
 * comments in the background, or use takes them ready-made; offer then shows those for one task
 * under the given box. An offer made too early is remembered and carried out by use. The counter
 * m_asked makes sure that only the latest request can fill the list.
 */
#include "scoring/CommentList.h"

#include <QToolTip>

#include <QAbstractItemView>
#include <QCompleter>
#include <QStringListModel>
#include <QTextCursor>

#include "data/DataReader.h"
#include "data/EventLog.h"
#include "data/ScoringData.h"
#include "widgets/Memo.h"

CommentList::CommentList(QWidget *parent) : QObject(parent), m_completer(new QCompleter(parent))
{
    m_completer->setObjectName(QStringLiteral("CommentList"));
    m_completer->setModel(new QStringListModel(m_completer));
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setFilterMode(Qt::MatchContains);
    m_completer->setModelSorting(QCompleter::UnsortedModel);   // most used first, as read
    m_completer->setMaxVisibleItems(8);
    // The chosen comment replaces the whole text of the box the popup is attached to, and the
    // cursor goes to the end so that typing can continue there.
    connect(m_completer, qOverload<const QString &>(&QCompleter::activated), this, [this](const QString &text) {
        if (auto *memo = qobject_cast<Memo *>(m_completer->widget())) {
            memo->setPlainText(text);
            memo->moveCursor(QTextCursor::End);
        }
    });
}

void CommentList::read(int expert, int work, const QString &logTitle)
{
    m_byTask.clear();
    m_arrived = false;
    // Each request keeps its own number. If a second read starts before the first has answered,
    // the first holds 1 while m_asked is 2, so its late answer is dropped.
    const int asked = ++m_asked;
    using ByTask = QHash<int, QStringList>;
    DataReader::read<ByTask>(
        this, [expert, work] { return ScoringData::earlierComments(expert, work); },
        [this, asked](const ByTask &byTask) {
            if (asked == m_asked)
                use(byTask);
        },
        [this, asked, logTitle](const Outcome &outcome) {
            // A failed current read counts as arrived with no comments, so a waiting box gets its
            // answer. The failure is logged even when the request is out of date.
            if (asked == m_asked)
                use({});
            EventLog::write(logTitle, QStringLiteral("Прежние комментарии не прочитаны: ") + outcome.failure);
        });
}

// Raising m_asked also cancels the effect of a read still under way, so its answer cannot replace
// these comments.
void CommentList::use(const QHash<int, QStringList> &byTask)
{
    ++m_asked;
    m_byTask = byTask;
    m_arrived = true;
    // m_waiting is a QPointer and turns null if the box was destroyed meanwhile. A box that has
    // lost the focus gets no popup.
    if (m_waiting && m_waiting->hasFocus())
        offer(m_waiting, m_waitingTask);
    m_waiting = nullptr;
}

// Both tests are needed because one completer serves all the boxes: its popup may be open under
// another one.
bool CommentList::isOpenUnder(const Memo *memo) const
{
    return m_completer->widget() == memo && m_completer->popup()->isVisible();
}

void CommentList::offer(Memo *memo, int task)
{
    // Only the latest waiting box is remembered; a second early call replaces the first.
    if (!m_arrived) {
        m_waiting = memo;
        m_waitingTask = task;
        return;
    }
    auto *model = static_cast<QStringListModel *>(m_completer->model());
    // The completer is set up again only for another box or another list. Repeated calls while
    // typing in the same box just change the prefix below.
    if (m_completer->widget() != memo || model->stringList() != m_byTask.value(task)) {
        m_completer->setWidget(memo);
        memo->setList(m_completer->popup());
        model->setStringList(m_byTask.value(task));
    }
    // An empty box gives an empty prefix, which matches every comment of the task.
    m_completer->setCompletionPrefix(memo->toPlainText().trimmed());
    if (m_completer->completionCount() == 0) {
        m_completer->popup()->hide();
        // the key did something: it says why there is no list
        QToolTip::showText(memo->viewport()->mapToGlobal(memo->cursorRect().bottomLeft()),
                           m_byTask.value(task).isEmpty() ? QStringLiteral("Прежних комментариев к этому заданию нет")
                                                          : QStringLiteral("Нет прежних комментариев, начинающихся с введённого текста"),
                           memo);
        return;
    }
    // The popup starts at the text cursor and is as wide as the visible part of the box.
    QRect at = memo->cursorRect();
    at.setWidth(memo->viewport()->width());
    m_completer->complete(at);
    // The index comes from the filtered model, so it is the first match and not the first comment
    // of the full list.
    m_completer->popup()->setCurrentIndex(m_completer->completionModel()->index(0, 0));   // Enter takes the first
}
