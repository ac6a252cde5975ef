#pragma once
#include <QList>
#include <QString>

// How the expert's scores of each task sit beside the other experts' of the same discipline in
// the active period: read in one aggregate, shown only to the expert themself, no other name.
namespace ScoringFigures {

// Fewer works than this on either side tell nothing about a hand that is lenient or harsh.
constexpr int kFewestWorks = 10;

struct Side {
    int works = 0;        // results of the task (one a work)
    double mean = 0;
    double full = 0;      // share of works given the maximum
    double zero = 0;      // share of works given 0
    double spread = 0;    // the standard deviation of the scores (the others' only)
};

struct Task {
    int discipline = 0;
    QString disciplineName;
    int task = 0;
    QString title;
    int max = 0;
    Side mine;
    Side others;
    // The expert's mean apart from the others' by more than their standard deviation, with
    // enough works on both sides to tell: +1 above, -1 below, 0 not marked.
    int standsOut() const;
};

// Every task of each discipline the expert has results in, by discipline name, then task.
QList<Task> ofExpert(int expert);

} // namespace ScoringFigures
