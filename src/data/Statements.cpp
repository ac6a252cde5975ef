#include "data/Statements.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <atomic>

#include "data/DataModule.h"
#include "data/NamedQuery.h"
#include "data/SqlCatalogue.h"

namespace {
NamedQuery *prepared(const QString &name, const QueryParams &params)
{
    NamedQuery *q = dataModule->query(name);
    q->close();
    for (const auto &[param, value] : params)
        q->setParam(param, value);
    return q;
}

QList<QVariantMap> rowsOf(NamedQuery *q)
{
    q->open();
    QList<QVariantMap> rows;
    for (int r = 0; r < q->recordCount(); ++r) {
        QVariantMap row;
        for (int c = 0; c < q->header().count(); ++c)
            row.insert(q->header().fieldName(c), q->value(r, c));
        rows << row;
    }
    q->close();
    return rows;
}

NamedQuery *runtime(const QStringList &sql)
{
    NamedQuery *q = dataModule->runtimeQuery;
    q->close();
    q->setSQL(sql);
    return q;
}
} // namespace

QList<QVariantMap> queryRows(const QString &name, const QueryParams &params)
{
    return rowsOf(prepared(name, params));
}

QList<QVariantMap> runtimeRows(const QStringList &sql)
{
    return rowsOf(runtime(sql));
}

void runtimeExec(const QStringList &sql)
{
    NamedQuery *q = runtime(sql);
    q->execSQL();
    q->close();
}

QVariant queryValue(const QString &name, const QueryParams &params, const QString &field)
{
    NamedQuery *q = prepared(name, params);
    q->open();
    const QVariant value = q->recordCount() > 0 ? q->field(field) : QVariant();
    q->close();
    return value;
}

int queryExec(const QString &name, const QueryParams &params)
{
    NamedQuery *q = prepared(name, params);
    q->execSQL();
    const int changed = q->rowsAffected();
    q->close();
    return changed;
}

QString statementText(const QString &name, const QueryParams &params)
{
    return prepared(name, params)->text();
}

namespace {
QList<QList<QVariantMap>> runBatchOnce(const QStringList &texts)
{
    QSqlDatabase db = QSqlDatabase::database(dataModule->connectionName(), false);
    if (!db.isOpen()) {
        if (dataModule->inTransaction())
            throw ConnectionRestored();   // what the transaction had done went with the connection
        dataModule->reconnect();
        db = QSqlDatabase::database(dataModule->connectionName(), false);
    }
    qsizetype commitAt = -1;
    for (qsizetype i = 0; i < texts.size() && commitAt < 0; ++i)
        if (texts[i].compare(QLatin1String("COMMIT"), Qt::CaseInsensitive) == 0)
            commitAt = i;
    const bool inTransaction = dataModule->inTransaction();
    // a commit, or a write outside a transaction, may have been done when it failed
    const bool unknown = commitAt >= 0 || !inTransaction;
    // `at`: the statement that failed
    const auto fail = [&](const QSqlError &error, qsizetype at) {
        if (!isConnectionLoss(error)) {
            if (commitAt >= 0 && at > commitAt)
                raiseErrorAfterCommit(error);
            if (unknown)
                raiseCommitError(error);
            raiseServerError(error);
        }
        // an open transaction went with the connection
        try {
            dataModule->reconnect();
        } catch (const std::exception &) {
            if (unknown)
                throw OutcomeUnknown(false);
            throw;
        }
        if (unknown)
            throw OutcomeUnknown();
        throw ConnectionRestored();
    };
    QList<QList<QVariantMap>> results;   // each statement's rows
    const auto read = [&results](QSqlQuery &q) {
        QList<QVariantMap> &rows = results.emplace_back();
        if (!q.isSelect())
            return;
        const QSqlRecord header = q.record();
        while (q.next()) {
            QVariantMap row;
            for (int c = 0; c < header.count(); ++c)
                row.insert(header.fieldName(c), q.value(c));
            rows << row;
        }
    };
    if (dataModule->takesBatches()) {
        // the server stops at the first statement that fails: what follows it is not run
        QSqlQuery q(db);
        q.setForwardOnly(true);
        const QString sent = texts.join(QStringLiteral(";\n"));
        noteStatementSent(sent);
        if (!q.exec(sent)) {
            // A server or proxy that does not take several statements in one text parses the
            // whole as one and refuses it at the first separator: nothing of it ran, and it goes
            // one statement a trip below. Our first statement is never itself malformed.
            if (texts.size() < 2 || q.lastError().nativeErrorCode() != QLatin1String("1064"))
                fail(q.lastError(), 0);
            dataModule->batchesRefused();
            return runBatchOnce(texts);
        }
        for (qsizetype i = 1;; ++i) {
            read(q);
            if (i == texts.size())
                break;
            if (!q.nextResult())
                fail(q.lastError().isValid() ? q.lastError()
                                             : QSqlError(QString(), QStringLiteral("statement %1 gave no answer").arg(i + 1)),
                     i);
        }
        return results;
    }
    for (qsizetype i = 0; i < texts.size(); ++i) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        noteStatementSent(texts[i]);
        if (!q.exec(texts[i]))
            fail(q.lastError(), i);
        read(q);
    }
    return results;
}
} // namespace

QList<QVariantMap> runBatch(const QStringList &texts)
{
    const QList<QList<QVariantMap>> results = runBatchResults(texts);
    return results.isEmpty() ? QList<QVariantMap>() : results.last();
}

QList<QList<QVariantMap>> runBatchResults(const QStringList &texts)
{
    // A batch that begins its transaction and does not commit has done nothing once its
    // connection is lost (the server rolls the transaction back): it is run once more on the
    // connection opened again, as a read is. A connection idle through a restart fails so.
    const bool opens = !texts.isEmpty() && texts.first() == QLatin1String(Transaction::kBegin);
    const bool begins = opens && !texts.contains(QStringLiteral("COMMIT"), Qt::CaseInsensitive);
    // One that also commits could not be run again once sent (it may have been done), so a
    // connection the server has closed meanwhile is opened again before it goes: a save after a
    // restart stays a save, and with the server down nothing was sent and nothing kept.
    if (opens && dataModule->closedByServer()) {
        dataModule->reconnect();
        dataModule->beganInBatch();
    }
    try {
        return runBatchOnce(texts);
    } catch (const ConnectionRestored &) {
        if (!begins)
            throw;
    }
    dataModule->beganInBatch();   // reconnecting ended it: this batch begins it again
    return runBatchOnce(texts);
}

QString sqlText(const QString &text)
{
    if (text.isNull())
        return QStringLiteral("NULL");
    return NamedQuery::textLiteral(text, QSqlDatabase::database(dataModule->connectionName(), false).driver());
}

namespace {
std::atomic<int> conflictsRetried{0};
} // namespace

// After a lost commit: whether the write is there, as the server answers. A server that is away
// (restarting, the link cut) is asked again for a few seconds; after that the outcome stays
// unknown, never reported as a failure.
bool stored(const std::function<bool()> &look)
{
    constexpr int kTries = 6;   // a second apart: a restarting server is usually back by then
    for (int attempt = 1;; ++attempt) {
        try {
            if (!dataModule->connected())
                dataModule->reconnect();
            return look();
        } catch (const OutcomeUnknown &) {
            throw;
        } catch (const std::exception &) {
            if (attempt == kTries)
                throw OutcomeUnknown(false);
            QThread::msleep(1000);
        }
    }
}

void waitAfterConflict(int attempt)
{
    ++conflictsRetried;
    QThread::msleep(20 * attempt);
}

int lockConflictsRetried()
{
    return conflictsRetried;
}

QString unstorableCharacters(const QString &table, const QString &column, const QString &text)
{
    const QHash<QString, QString> charsets = dataModule->columnCharsets([] {
        QHash<QString, QString> read;
        for (const QVariantMap &row : queryRows(QStringLiteral("GETcolumnCharsets")))
            read.insert(row.value(QStringLiteral("tableName")).toString().toLower() + QLatin1Char('.')
                            + row.value(QStringLiteral("columnName")).toString().toLower(),
                        row.value(QStringLiteral("charset")).toString().toLower());
        return read;
    });
    const QString charset = charsets.value(table.toLower() + QLatin1Char('.') + column.toLower());
    // The distinct characters outside ASCII: every character set the server has holds ASCII.
    QList<char32_t> candidates;
    for (const char32_t c : text.toUcs4())
        if (c > 0x7F && !candidates.contains(c))
            candidates << c;
    if (candidates.isEmpty() || charset.isEmpty() || charset.startsWith(QLatin1String("utf8mb4"))
        || charset.startsWith(QLatin1String("utf16")) || charset.startsWith(QLatin1String("utf32")))
        return QString();
    QList<char32_t> refused;
    if (charset == QLatin1String("utf8mb3") || charset == QLatin1String("utf8") || charset == QLatin1String("ucs2")) {
        for (const char32_t c : candidates)
            if (c > 0xFFFF)
                refused << c;
    } else {
        // Any other character set: the server's own conversion says. Each character it cannot
        // convert comes back as one "?" in its place (no "?" is among the candidates).
        const QString probe = QString::fromUcs4(candidates.constData(), candidates.size());
        const QSqlDriver *driver = QSqlDatabase::database(dataModule->connectionName(), false).driver();
        const QStringList sql = RuntimeSql::convertThrough(NamedQuery::textLiteral(probe, driver), charset);
        if (sql.isEmpty())
            return QString();   // a name no server gives its character sets: the column is unknown
        NamedQuery *q = dataModule->runtimeQuery;
        q->close();
        q->setSQL(sql);
        q->open();
        const QList<uint> back = q->field(QStringLiteral("back")).toString().toUcs4();
        q->close();
        for (int i = 0; i < candidates.size(); ++i)
            if (back.size() != candidates.size() || back.at(i) == uint(U'?'))
                refused << candidates.at(i);
    }
    return QString::fromUcs4(refused.constData(), refused.size());
}

QString unstorableMessage(const QString &characters)
{
    QStringList shown;
    for (const char32_t c : characters.toUcs4())
        shown << QString::fromUcs4(&c, 1);
    return QStringLiteral("Эти символы не могут быть сохранены в базе данных: ") + shown.join(QLatin1Char(' '))
        + QStringLiteral("\n\rЗамените или удалите их и сохраните снова.");
}

QString storableRefusal(const QString &table, const QString &column, const QString &text)
{
    const QString refused = unstorableCharacters(table, column, text);
    return refused.isEmpty() ? QString() : unstorableMessage(refused);
}
