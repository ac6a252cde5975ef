/*
 * Reads what a session needs from the database: announcements, subject areas, menu permissions,
 * the stored version and the active period. The named queries opened here are copied into plain
 * values and then closed, so callers hold no open query.
 */
#include "data/SessionData.h"

#include "data/DataModule.h"
#include "data/Statements.h"
#include "data/NamedQuery.h"
#include "data/SqlCatalogue.h"

namespace SessionData {

namespace {
Announcement read(const QString &name, bool withActive)
{
    NamedQuery *q = dataModule->query(name)->reopen();
    Announcement a;
    if (q->recordCount() > 0) {
        // Without withActive the isActive field is not read at all, and shown stays false even
        // when a row is found.
        a.shown = withActive && q->field(QStringLiteral("isActive")).toInt() == 1;
        a.body = q->field(QStringLiteral("BodyAdv")).toString();
        a.canvas = q->field(QStringLiteral("ColorCanvas")).toInt();
    }
    q->close();
    return a;
}
} // namespace

Announcement announcement()
{
    return read(QStringLiteral("isViewAnn"), true);
}

Announcement latestAnnouncement()
{
    return read(QStringLiteral("GETadv"), false);
}

QList<QPair<int, QString>> subjectAreas()
{
    NamedQuery *q = dataModule->query(QStringLiteral("GETallSubjectsEXP"))->reopen();
    // Taken before close, while the query still has its rows.
    const QList<QPair<int, QString>> out = q->idNames();
    q->close();
    return out;
}


QList<QPair<QString, int>> permissions()
{
    QList<QPair<QString, int>> rows;
    for (const QVariantMap &row : runtimeRows(RuntimeSql::permissions()))
        rows.append({row.value(QStringLiteral("MenuItem")).toString(), row.value(QStringLiteral("permission")).toInt()});
    return rows;
}

QString storedVersion()
{
    const QList<QVariantMap> rows = runtimeRows(RuntimeSql::updateVersion());
    // No row gives a null string, which callers can test with isEmpty.
    return rows.isEmpty() ? QString() : rows.first().value(QStringLiteral("Version")).toString();
}


int activePeriod()
{
    // A value that does not convert to a number comes out as 0.
    return queryValue(QStringLiteral("GETactivePeriod"), {}, QStringLiteral("id")).toInt();
}
} // namespace SessionData
