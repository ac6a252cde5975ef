#pragma once
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>

#include "data/ScoreSheet.h"
#include "data/ScoringData.h"

// What the scoring window reads besides its list, off the window's thread: the listed works'
// scans (so that a row change asks for its scan at once), the next work's sheet while this one is
// scored, and a sheet not read ahead while the window waits for it. Answers older than what the
// window has moved on to are passed over.
class SheetReader : public QObject {
    Q_OBJECT
public:
    struct Sheet {
        int work = 0;
        QList<ScoreSheet::Task> tasks;
        WorkScan scan;
        std::optional<QHash<int, QStringList>> comments;   // the expert's earlier ones on its tasks
    };
    // logTitle: what the event log files failures under. What the first save checks comments
    // against is read at once, not while the expert waits.
    SheetReader(QObject *parent, const QString &logTitle);

    // The scans of the works the server lists for the expert now; `listed` is handed their ids.
    void readListed(int expert, const std::function<void(const QSet<int> &)> &listed = {});
    std::optional<WorkScan> listedScan(int work) const;
    void forgetListed() { m_listed.clear(); }

    // The next work's sheet and scan, read while this one is scored; aheadRead when it is here.
    void readAhead(int work, int expert);
    int aheadWork() const { return m_ahead.work; }   // read and waiting; 0: none
    bool holds(int work) const { return work > 0 && m_ahead.work == work; }
    // The work's sheet: the one read ahead, or read now while the window waits (input held back);
    // then its scan is told (scanKnown) as soon as its address is known. Throws why not.
    Sheet take(int work);
    // A save stored comments: those read before it are not the expert's earlier ones any more.
    void saved();

signals:
    void aheadRead(const WorkScan &scan);
    void scanKnown(const WorkScan &scan);   // of a sheet being read while the window waits

private:
    QString m_logTitle;
    Sheet m_ahead;
    int m_aheadAsked = 0;     // the work being read ahead, until it arrives
    int m_saves = 0;          // saves since the window opened
    QHash<int, WorkScan> m_listed;
};
