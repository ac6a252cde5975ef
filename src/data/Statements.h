#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <functional>

#include "base/VardexError.h"

// The catalogue's statements run by name, taking values and returning values (failures raise
// VardexError with the reason), and what every save shares: a transaction the server gave up to
// another run again, and the question after a lost commit whether the write is there.

using QueryParams = QList<QPair<QString, QVariant>>;

// A named query run with its parameters, its rows read and the query closed again.
QList<QVariantMap> queryRows(const QString &name, const QueryParams &params = {});
// The first row's field (an invalid QVariant when there is no row).
QVariant queryValue(const QString &name, const QueryParams &params, const QString &field);
// Returns the rows the server reports changed (a row set to what it held counts none).
int queryExec(const QString &name, const QueryParams &params);
// The same for the catalogue's run-time statements (RuntimeSql), on the data module's runtimeQuery.
QList<QVariantMap> runtimeRows(const QStringList &sql);
void runtimeExec(const QStringList &sql);
// The catalogue's statement `name` as it goes to the server, the values in it as literals.
QString statementText(const QString &name, const QueryParams &params);
// Statements run in order, stopping at the first that fails (its error raised): as one text in one
// round trip on a connection that takes batches (DataModule::takesBatches), one by one elsewhere.
// Returns the rows of the last. A lost connection is opened again and raises ConnectionRestored
// inside a transaction, OutcomeUnknown when the texts commit one or change rows outside one.
QList<QVariantMap> runBatch(const QStringList &texts);
// The same, with each statement's rows in order.
QList<QList<QVariantMap>> runBatchResults(const QStringList &texts);
// A text as an SQL literal for the connection (escaped by the client library); NULL for a null text.
QString sqlText(const QString &text);

// After a lost commit: whether the write is there, as `look` finds it once the server answers.
// A server that is away is asked again for a few seconds; after that OutcomeUnknown is raised.
bool stored(const std::function<bool()> &look);

// Counts a conflict about to be run again and waits a little, longer with each attempt.
void waitAfterConflict(int attempt);
// Runs a write that did not commit when it met a lock conflict again, a few times: what the
// server rolled back is safe to repeat.
template <class F>
auto againOnConflict(F write)
{
    for (int attempt = 1;; ++attempt) {
        try {
            return write();
        } catch (const LockConflict &) {
            if (attempt == 5)
                throw;
            waitAfterConflict(attempt);
        }
    }
}
// How many lock conflicts this process met and ran again (the region-day figures).
int lockConflictsRetried();

// The characters of `text` that the column cannot store in its character set (as the server
// reports it for the centre's own tables), each once, in order of appearance; "" when all fit.
QString unstorableCharacters(const QString &table, const QString &column, const QString &text);
// The message for such characters, naming them.
QString unstorableMessage(const QString &characters);
// That message for the text's characters the column cannot store; "" when all fit.
QString storableRefusal(const QString &table, const QString &column, const QString &text);
