/*
 * Keeps unfinished score sheets in a local SQLite file. A sheet row names the work, expert and
 * period; its task and marks rows are tied to it only by the same work and expert numbers, so the
 * methods that change a sheet change the three tables within one transaction. The constructor
 * prepares and opens the file under a connection name of its own, and the other members look the
 * connection up by that name. A failed opening is not thrown there: save raises it later, while
 * reading finds nothing and removal does nothing.
 */
#include "data/DraftStore.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include "data/Config.h"
#include "data/PrivateFiles.h"
#include "data/EventLog.h"

namespace {

// Numbers the connections 0, 1, 2 and so on, so that two stores in one process never share a Qt
// connection name. Only uniqueness matters, hence the relaxed increment.
QAtomicInt counter;

// Values are bound by position, so their order must be that of the question marks. On false the
// reason stays in q.lastError(), where save picks it up.
bool run(QSqlQuery &q, const QString &sql, const QVariantList &values = {})
{
    if (!q.prepare(sql))
        return false;
    for (const QVariant &v : values)
        q.addBindValue(v);
    return q.exec();
}

} // namespace

QString DraftStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/drafts.sqlite");
}

// Leaves m_open false and a text in m_openFailure when a step fails. The order matters: the
// folder, the file and its companions are put right before SQLite opens any of them.
DraftStore::DraftStore(const QString &path)
    : m_connection(QStringLiteral("vardex-drafts-%1").arg(counter.fetchAndAddRelaxed(1)))
{
    makePrivateFolder(QFileInfo(path).absolutePath());
    // made private before SQLite writes into it (its journals take the file's permissions), and
    // never through a link planted in its place: SQLite would write wherever that points
    if (!PrivateFiles::ensure(path)) {
        m_openFailure = QStringLiteral("%1 не обычный файл (ссылка или папка)").arg(path);
        return;
    }
    // SQLite opens its companions by name, following links: one planted there goes first
    for (const char *companion : {"-wal", "-shm", "-journal"})
        if (PrivateFiles::removePlantedLink(path + QLatin1String(companion)))
            EventLog::write(QStringLiteral("Черновики"), QStringLiteral("ссылка на месте файла удалена: ") + path + QLatin1String(companion));
    // Qt keeps the connection in its own list under this name. No QSqlDatabase is held as a
    // member, because a live handle would still be in use when the destructor removes the
    // connection.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    if (!db.open()) {
        m_openFailure = db.lastError().text();
        return;
    }
    QSqlQuery q(db);
    // Written often and small: the journal in the file's own folder keeps a crash harmless.
    m_open = q.exec(QStringLiteral("PRAGMA journal_mode=WAL"))
        && q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS sheet (work INTEGER NOT NULL, expert INTEGER NOT NULL, "
                                 "period INTEGER NOT NULL, saved_at TEXT NOT NULL, PRIMARY KEY (work, expert))"))
        && q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS task (work INTEGER NOT NULL, expert INTEGER NOT NULL, "
                                 "task INTEGER NOT NULL, score TEXT NOT NULL, comment TEXT NOT NULL, "
                                 "PRIMARY KEY (work, expert, task))"))
        && q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS marks (work INTEGER NOT NULL, expert INTEGER NOT NULL, "
                                 "json TEXT NOT NULL, PRIMARY KEY (work, expert))"));
    // The && chain stops at the first statement that fails, so q still holds that statement's
    // error.
    if (!m_open)
        m_openFailure = q.lastError().text();
}

DraftStore::~DraftStore()
{
    // The handle is a temporary that is gone by the end of this line, as removeDatabase needs. The
    // false keeps Qt from opening a closed connection just to close it again.
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
}

// Replaces the kept sheet whole. The key is work and expert without the period, so saving a sheet
// for a new period overwrites the one kept for an earlier period.
void DraftStore::save(const Draft &draft)
{
    if (!m_open)
        throw Failure(m_openFailure);
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction())
        throw Failure(db.lastError().text());
    QSqlQuery q(db);
    // The time is stored in UTC with milliseconds, in the format load parses. The old task rows
    // are deleted first, so a task no longer in the draft does not linger.
    bool ok = run(q, QStringLiteral("INSERT OR REPLACE INTO sheet (work, expert, period, saved_at) VALUES (?, ?, ?, ?)"),
                  {draft.work, draft.expert, draft.period, draft.savedAt.toUTC().toString(Qt::ISODateWithMs)})
        && run(q, QStringLiteral("DELETE FROM task WHERE work = ? AND expert = ?"), {draft.work, draft.expert});
    // A plain INSERT: the same task number twice in one draft breaks the primary key and fails the
    // whole save.
    for (const DraftTask &t : draft.tasks) {
        if (!ok)
            break;
        ok = run(q, QStringLiteral("INSERT INTO task (work, expert, task, score, comment) VALUES (?, ?, ?, ?, ?)"),
                 {draft.work, draft.expert, t.task, t.score, t.comment});
    }
    // Without marks the row is deleted rather than written empty; load then finds no row and
    // leaves the list empty.
    ok = ok
        && (draft.marks.isEmpty()
                ? run(q, QStringLiteral("DELETE FROM marks WHERE work = ? AND expert = ?"), {draft.work, draft.expert})
                : run(q, QStringLiteral("INSERT OR REPLACE INTO marks (work, expert, json) VALUES (?, ?, ?)"),
                      {draft.work, draft.expert, QString::fromUtf8(ScanMarks::toJson(draft.marks))}));
    if (!ok) {
        const QString reason = q.lastError().text();
        // Undoes the deletions and replacements above, so the sheet kept before this call stays as
        // it was.
        db.rollback();
        throw Failure(reason);
    }
    if (!db.commit())
        throw Failure(db.lastError().text());
}

// The period is checked on the sheet row alone, since task and marks rows carry none; that lookup
// must therefore come first. A failed read of the tasks gives up the draft, while a failed read of
// the marks only leaves it without marks.
std::optional<Draft> DraftStore::load(int work, int expert, int period)
{
    if (!m_open)
        return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!run(q, QStringLiteral("SELECT saved_at FROM sheet WHERE work = ? AND expert = ? AND period = ?"),
             {work, expert, period})
        || !q.next())
        return std::nullopt;
    Draft d;
    d.work = work;
    d.expert = expert;
    d.period = period;
    // Must be read before q is prepared again for the tasks, which discards this row.
    d.savedAt = QDateTime::fromString(q.value(0).toString(), Qt::ISODateWithMs);
    if (!run(q, QStringLiteral("SELECT task, score, comment FROM task WHERE work = ? AND expert = ? ORDER BY task"),
             {work, expert}))
        return std::nullopt;
    while (q.next())
        d.tasks.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString()});
    // a text longer than any we write is not even read
    if (run(q, QStringLiteral("SELECT json FROM marks WHERE work = ? AND expert = ? AND length(CAST(json AS BLOB)) <= ?"),
            {work, expert, qint64(ScanMarks::kMaxJsonBytes)})
        && q.next())
        d.marks = ScanMarks::fromJson(q.value(0).toString().toUtf8());
    return d;
}

// Takes no period: the key allows one sheet per work and expert, so whichever period it belongs to
// goes. Removing a sheet that is not kept deletes nothing.
void DraftStore::remove(int work, int expert)
{
    if (!m_open)
        return;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    db.transaction();
    QSqlQuery q(db);
    run(q, QStringLiteral("DELETE FROM task WHERE work = ? AND expert = ?"), {work, expert});
    run(q, QStringLiteral("DELETE FROM marks WHERE work = ? AND expert = ?"), {work, expert});
    run(q, QStringLiteral("DELETE FROM sheet WHERE work = ? AND expert = ?"), {work, expert});
    db.commit();
}

// An empty set means no sheets, but also a store that is not open or a query that failed.
QSet<int> DraftStore::works(int expert, int period)
{
    QSet<int> out;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (m_open && run(q, QStringLiteral("SELECT work FROM sheet WHERE expert = ? AND period = ?"), {expert, period}))
        while (q.next())
            out.insert(q.value(0).toInt());
    return out;
}

void DraftStore::dropOtherPeriods(int period)
{
    if (!m_open)
        return;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    db.transaction();
    QSqlQuery q(db);
    // Task and marks rows learn their period only through their sheet row, so the sheets must go
    // last. With period 7 kept, a sheet of period 6 first marks its tasks and marks for deletion,
    // then goes itself; deleted first, it would leave them behind for good.
    run(q, QStringLiteral("DELETE FROM task WHERE EXISTS (SELECT 1 FROM sheet s WHERE s.work = task.work AND "
                          "s.expert = task.expert AND s.period <> ?)"), {period});
    run(q, QStringLiteral("DELETE FROM marks WHERE EXISTS (SELECT 1 FROM sheet s WHERE s.work = marks.work AND "
                          "s.expert = marks.expert AND s.period <> ?)"), {period});
    run(q, QStringLiteral("DELETE FROM sheet WHERE period <> ?"), {period});
    db.commit();
}
