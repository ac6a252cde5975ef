#pragma once
#include <QList>
#include <QString>
#include <functional>

#include "data/ScanMarks.h"
#include "data/ScoreSheet.h"
#include "data/ScoringData.h"

class DraftAutosave;
class QProgressBar;

// "Сохранить заполненные": every listed work whose kept draft is a whole sheet (every task given a
// score, a comment wherever it is below the maximum) is saved one by one as a sheet's own save
// (the same checks, a second sheet refused); nothing incomplete is saved. A summary says how many
// were saved, which were not and why.
namespace CompleteSaves {
struct Work {
    int id = 0;
    QString name;   // as the list shows it: prefix, class, code
};
struct Stored {
    int work = 0;
    ScoringData::SheetSave save;
    ScoreSheet sheet;
    QList<ScanMark> marks;
};
// works: the listed ones with a draft, in the order on screen. stored: told of each work saved,
// or found scored already, as it goes (the list and the counts follow it). Throws nothing: a
// failure stops the saves and is told in the summary.
void run(const QList<Work> &works, const DraftAutosave &drafts, int expert, QProgressBar *bar,
         const std::function<void(const Stored &)> &stored);
}
