#pragma once
#include <QList>
#include <QStringList>

#include "data/NamedQuery.h"

// Every named query of the data module: its SQL, line by line, and its declared parameters.
// Windows never build SQL of their own; the few statements made at run time are built by the
// functions below and run through the work query.
struct QueryDef {
    QString name;
    QStringList lines;
    QList<ParamDecl> params;
};

const QList<QueryDef> &sqlCatalogue();

namespace RuntimeSql {
QStringList permissions();
QStringList updateVersion();
QStringList countAdditionalData(int userId);
QStringList insertAdditionalData(int userId);
QStringList deleteSubjectAreas(int userId);
QStringList insertSubjectAreas(int userId, const QList<int> &subjectIds);
// A sheet's results in one statement, a row per task: the work's discipline and the active period
// from the server, as the results of a work have always been stored.
// `commentLiteral` is already escaped (or NULL).
struct ResultRow {
    int task;
    int score;
    QString commentLiteral;
};
QStringList insertResults(int work, int expert, const QList<ResultRow> &rows);
// The same inside a save's transaction, once the work's row is held: counts the expert's results
// of the work into @vardex_scored and inserts the sheet only when there are none, so that the
// whole save goes to the server in one text. (No rows: the count only.)
QStringList insertResultsUnlessScored(int work, int expert, const QList<ResultRow> &rows);
// What the count found (`countResult`), read before the commit.
QStringList scoredBefore();
// The literal text as a column in `charset` would hold it, read back (a character it cannot hold
// comes back as "?"). `literal` is already escaped. `charset` comes from the server and goes into
// the text as a name: anything but letters, digits and "_" gives no statement (empty list).
QStringList convertThrough(const QString &literal, const QString &charset);
}
