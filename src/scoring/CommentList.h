#pragma once
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QCompleter;
class QWidget;
class Memo;

// The expert's earlier comments on each task, offered in a list under a comment box, most used
// first and filtered by what the box holds; Enter or a click puts one in (the box's Ctrl+Space).
class CommentList : public QObject {
    Q_OBJECT
public:
    explicit CommentList(QWidget *parent);
    QCompleter *completer() const { return m_completer; }
    // The comments on the work's tasks: one read per sheet, none while typing, on the reader's
    // connection. A failure only leaves the list empty (logged under logTitle).
    void read(int expert, int work, const QString &logTitle);
    void use(const QHash<int, QStringList> &byTask);   // read already, with the work read ahead
    // Shown at once, or as soon as the comments arrive if the box still has the focus then.
    void offer(Memo *memo, int task);
    // Whether the list is open under this box (it then follows what is typed).
    bool isOpenUnder(const Memo *memo) const;

private:
    QCompleter *m_completer;
    QHash<int, QStringList> m_byTask;
    int m_asked = 0;        // the last read asked for; older answers are passed over
    bool m_arrived = false;
    QPointer<Memo> m_waiting;   // asked for the list before it arrived
    int m_waitingTask = 0;
};
