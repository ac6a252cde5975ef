/*
 * Reads per-task aggregates for the expert and for the others, and marks a task where the two
 * means lie clearly apart.
 */
#include "data/ScoringFigures.h"

#include <cmath>

#include "data/Statements.h"

namespace ScoringFigures {

int Task::standsOut() const
{
    if (mine.works < kFewestWorks || others.works < kFewestWorks)
        return 0;
    const double apart = mine.mean - others.mean;
    // With the others' mean at 3 and spread at 0.5, a mean of 3.75 is marked 1, while 3.5 is
    // exactly at the limit and stays 0.
    if (std::abs(apart) <= others.spread)
        return 0;
    return apart > 0 ? 1 : -1;
}

QList<Task> ofExpert(int expert)
{
    QList<Task> out;
    for (const QVariantMap &row : queryRows(QStringLiteral("GETexpertTaskFigures"), {{QStringLiteral("userID"), expert}})) {
        const auto number = [&row](const char *name) { return row.value(QString::fromLatin1(name)).toDouble(); };
        Task t;
        t.discipline = row.value(QStringLiteral("discipline")).toInt();
        t.disciplineName = row.value(QStringLiteral("nameEdu")).toString();
        t.task = row.value(QStringLiteral("task")).toInt();
        t.title = row.value(QStringLiteral("titletask")).toString();
        t.max = row.value(QStringLiteral("maxestimation")).toInt();
        // The expert's own spread stays 0, as standsOut measures the distance against the others'
        // spread alone.
        t.mine = {int(number("mineWorks")), number("mineMean"), number("mineFull"), number("mineZero"), 0};
        t.others = {int(number("otherWorks")), number("otherMean"), number("otherFull"), number("otherZero"), number("otherSpread")};
        out.append(t);
    }
    return out;
}

} // namespace ScoringFigures
