#pragma once
#include <QHash>
#include <QList>
#include <QStringList>
#include <optional>

#include "data/ListRows.h"
#include "data/ScanSource.h"
#include "data/ScoreSheet.h"

class NamedQuery;

// What the scoring window reads, by name and type: the statements and their parameters stay here.
namespace ScoringData {
// The works the expert has still to score: the grid's query, and reading it again (opened).
NamedQuery *workList();
ShownList workColumns();   // the list as the window shows it
NamedQuery *readWorkList(int expert);
// The list read on this thread's connection (the reader's), and shown by the main thread's list.
ListRead workListRows(int expert);
void showWorkList(const ListRead &read);
void takeOffList(int work);   // a saved work leaves the list held, which is not read again
void closeQueries();   // the window's statements, when it goes

// The rows of the works list.
class WorkRows : public ListRows {
public:
    using ListRows::ListRows;
    int workId(int row) const;            // 0 outside the list
    QString prefix(int row) const;        // the discipline's file prefix
    QString classStudy(int row) const;
    QString code(int row) const;          // the work's code: the participant's number
    QString name(int row) const;          // as the expert reads it: prefix, class, code
    int rowOf(int work) const { return find(QStringLiteral("id"), work); }   // -1: not in the list
};

struct Progress {
    int scored = 0;
    int assigned = 0;
};
Progress expertProgress(int expert);
Progress disciplineProgress(int expert, int work);   // of the work's discipline

QList<ScoreSheet::Task> tasks(int work);   // descending id, the order a sheet checks them
WorkScan scanOf(int work);
// The scans of the works readWorkList lists for the expert, by work.
QHash<int, WorkScan> listedScans(int expert);
// Whose work it is, in which discipline: what a checked copy of it needs.
struct WorkOwner {
    int discipline = 0;
    int participant = 0;   // the work's code
    QString disciplineName;
    QString prefix;
    int period = 0;        // the work's period
    QString classStudy;    // the participant's class, when known
};
std::optional<WorkOwner> ownerOf(int work);
// How many results the expert has stored for the work in the active period (0: not scored).
int workResultCount(int work, int expert);
// The expert's own comments on the tasks of the work's discipline, by task, most used first
// (the newer first among equals).
// The expert's earlier comments on each task of the work's discipline: at most
// kEarlierCommentsPerTask a task, the most used first, then the newest.
constexpr int kEarlierCommentsPerTask = 50;
// At most this many of all tasks' comments are read (the most used): a bound on what comes over
// the link for an expert who never repeats a comment.
constexpr int kEarlierCommentsRead = 2000;
QHash<int, QStringList> earlierComments(int expert, int work);
// What the expert is told when the results' table cannot hold some characters of a comment
// (the centre's table may be in a narrower character set); empty when it can.
QString commentRefusal(const QString &comment);

enum class ScoreSave { Saved, AlreadyScored };
// One result per task and the work marked checked, all or nothing, under a lock on the work row
// so that a second scoring of the work by the same expert is refused. A transaction the server
// gives up to another (LockConflict) is run again, a few times, before the conflict is raised.
// All of it goes in one text where the connection takes batches: `progress` hears 0 as it goes,
// then the number of tasks once they are written. With `owner`, whose work it is is read in the
// same transaction, for the checked copy (set when saved).
ScoreSave saveScores(int work, int expert, const QList<TaskScore> &scores,
                     const std::function<void(int done)> &progress = {}, std::optional<WorkOwner> *owner = nullptr);

// A sheet's save as the window asks for it: every comment checked against what the results'
// table holds before anything is written, then saveScores, with the owner when a checked copy
// is to be made.
struct SheetSave {
    qsizetype refused = -1;   // the task (in the sheet's order) whose comment the table cannot hold
    QString refusal;          // why, in the expert's words
    ScoreSave outcome = ScoreSave::Saved;
    std::optional<WorkOwner> owner;   // with wantOwner, once saved
};
SheetSave saveSheet(int work, int expert, const QList<TaskScore> &scores, const std::function<void(int done)> &progress,
                    bool wantOwner);

}
