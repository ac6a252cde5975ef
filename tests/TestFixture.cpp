/*
 * Runs the MariaDB server, the file server and the workstation's local state for the feature
 * tests. The first call of db() brings the schema to the wanted character set and then opens one
 * named connection, which exec, scalar and rows share from then on. Work that needs more rights
 * goes through the mariadb client as root over the server's socket. A failed step ends the test
 * process through qFatal, so callers get no error to handle. The classes at the end change a
 * server or stand a proxy before it for as long as they live, and their destructors undo that.
 */
#include "TestFixture.h"

#include <QSettings>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QtTest>

#include "data/Config.h"
#include "data/CheckedCopies.h"
#include "data/DraftStore.h"
#include "data/NamedQuery.h"
#include "data/ScanSource.h"

namespace Fixture {

// As root over the server's socket: what the workstation's account may not do.
void rootSql(const QString &sql)
{
    QProcess client;
    // The client accepts --no-defaults only as its first option. The SQL travels as one argument
    // with no shell in between, so its quotes and backticks need no escaping.
    client.start(QStringLiteral("mariadb"), {QStringLiteral("--no-defaults"), QStringLiteral("-uroot"),
                                             QStringLiteral("--socket=") + qEnvironmentVariable("VARDEX_TEST_DB_SOCKET"),
                                             QStringLiteral("--default-character-set=utf8mb4"), QStringLiteral("sorev"),
                                             QStringLiteral("-e"), sql});
    // waitForFinished also returns false when the client could not be started, so a missing
    // program ends here too.
    if (!client.waitForFinished(120000) || client.exitCode() != 0)
        qFatal("fixture: %s\n%s", client.readAllStandardError().constData(), qPrintable(sql));
}

// The -N option drops the column heading, which leaves the bare value once trimmed. An SQL NULL
// arrives as the text NULL and no row as an empty string; callers have to tell these apart from
// real values.
QString rootScalar(const QString &sql)
{
    QProcess client;
    client.start(QStringLiteral("mariadb"), {QStringLiteral("--no-defaults"), QStringLiteral("-uroot"), QStringLiteral("-N"),
                                             QStringLiteral("--socket=") + qEnvironmentVariable("VARDEX_TEST_DB_SOCKET"),
                                             QStringLiteral("sorev"), QStringLiteral("-e"), sql});
    if (!client.waitForFinished(60000) || client.exitCode() != 0)
        qFatal("fixture: %s\n%s", client.readAllStandardError().constData(), qPrintable(sql));
    return QString::fromUtf8(client.readAllStandardOutput()).trimmed();
}

namespace {

const char *const kStrictModes = "STRICT_ALL_TABLES,ONLY_FULL_GROUP_BY,NO_ZERO_DATE,NO_ZERO_IN_DATE,"
                                 "ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION";

// SET GLOBAL reaches only sessions opened afterwards, so this has to run before the fixture or a
// window connects. The utf8mb4 variant sets DEFAULT explicitly, because the same server may still
// have the strict modes of a run with another variant.
void applySqlMode()
{
    rootSql(schemaVariant() == QLatin1String("utf8mb4") ? QStringLiteral("SET GLOBAL sql_mode=DEFAULT")
                                                        : QStringLiteral("SET GLOBAL sql_mode='%1'").arg(QLatin1String(kStrictModes)));
}

// The tables as a centre's older database has them: the schema loaded anew, then every table
// converted to the variant's character set, under a strict server. The default variant is our
// own schema as it stands.
void prepareSchema()
{
    const QString wanted = schemaVariant();
    // another user than the server's (the installed-program test) cannot reach its socket: our
    // schema as it stands is all it can have
    if (!QFileInfo::exists(qEnvironmentVariable("VARDEX_TEST_DB_SOCKET")) && wanted == QLatin1String("utf8mb4"))
        return;
    applySqlMode();
    // The character set of zet_users stands for that of the whole schema. Without that table the
    // answer is empty, differs from any wanted set, and the schema is loaded.
    const QString have = rootScalar(QStringLiteral("SELECT CCSA.CHARACTER_SET_NAME FROM information_schema.TABLES T JOIN "
                                                   "information_schema.COLLATION_CHARACTER_SET_APPLICABILITY CCSA ON "
                                                   "CCSA.COLLATION_NAME=T.TABLE_COLLATION WHERE T.TABLE_SCHEMA='sorev' AND "
                                                   "T.TABLE_NAME='zet_users'"));
    if (have == wanted)
        return;
    QFile schema(sourceDir() + QStringLiteral("/services/db/schema.sql"));
    if (!schema.open(QIODevice::ReadOnly))
        qFatal("fixture: no schema.sql");
    // GROUP_CONCAT over no tables yields NULL, which rootScalar hands back as text; hence both
    // tests before the DROP is added.
    const QString tables = rootScalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT('`',table_name,'`')) FROM "
                                                     "information_schema.tables WHERE table_schema='sorev'"));
    // With the checks off, the tables can be dropped in any order. The setting belongs to the
    // session, so everything up to the ALTER DATABASE goes to the client in a single call.
    QString sql = QStringLiteral("SET foreign_key_checks=0;");
    if (!tables.isEmpty() && tables != QLatin1String("NULL"))
        sql += QStringLiteral("DROP TABLE IF EXISTS ") + tables + QLatin1Char(';');
    sql += QString::fromUtf8(schema.readAll());
    // The leading semicolon ends a last statement in schema.sql that has none. ALTER DATABASE sets
    // only the default for tables created later; those just loaded keep their character set until
    // they are converted below.
    sql += wanted == QLatin1String("utf8mb4") ? QStringLiteral(";ALTER DATABASE sorev CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;")
                                              : QStringLiteral(";ALTER DATABASE sorev CHARACTER SET %1;").arg(wanted);
    rootSql(sql);
    if (wanted != QLatin1String("utf8mb4")) {
        const QStringList names = rootScalar(QStringLiteral("SELECT GROUP_CONCAT(table_name) FROM information_schema.tables "
                                                            "WHERE table_schema='sorev'")).split(QLatin1Char(','));
        QString convert;
        // CONVERT TO changes the text columns as well as the table's default. For latin1 and
        // zet_users this adds: ALTER TABLE `zet_users` CONVERT TO CHARACTER SET latin1;
        for (const QString &t : names)
            convert += QStringLiteral("ALTER TABLE `%1` CONVERT TO CHARACTER SET %2;").arg(t, wanted);
        rootSql(convert);
    }
}

} // namespace

// An unset or empty variable means utf8mb4. The value goes into SQL as a character set name, so it
// has to be one the server knows.
QString schemaVariant()
{
    const QString v = qEnvironmentVariable("VARDEX_TEST_SCHEMA");
    return v.isEmpty() ? QStringLiteral("utf8mb4") : v;
}

QSqlDatabase db()
{
    const QString name = QStringLiteral("fixture");
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name);
    // Runs once per process, before the connection exists: the session then starts with the global
    // SQL mode just set. prepareSchema must not call db() itself, or it would recurse.
    prepareSchema();
    const Config &cfg = Config::get();
    QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
    d.setHostName(cfg.dbHost);
    d.setPort(cfg.dbPort);
    d.setUserName(QStringLiteral("sorev"));
    d.setPassword(cfg.dbPasswordPlain);
    d.setDatabaseName(QStringLiteral("sorev"));
    if (!d.open())
        qFatal("fixture: cannot connect to the test database: %s", qPrintable(d.lastError().text()));
    // on a cluster the checks read through another node than the workstations wrote to: each
    // read waits until that node has applied what the cluster committed before it
    if (qEnvironmentVariableIsSet("VARDEX_CLUSTER_PORTS"))
        QSqlQuery(d).exec(QStringLiteral("SET SESSION wsrep_sync_wait=1"));
    return d;
}

void exec(const QString &sql)
{
    QSqlQuery q(db());
    if (!q.exec(sql))
        qFatal("fixture: %s\n%s", qPrintable(q.lastError().text()), qPrintable(sql));
}

// No row gives an invalid QVariant, while a row holding NULL gives a valid one that is null.
QVariant scalar(const QString &sql)
{
    QSqlQuery q(db());
    if (!q.exec(sql))
        qFatal("fixture: %s\n%s", qPrintable(q.lastError().text()), qPrintable(sql));
    return q.next() ? q.value(0) : QVariant();
}

// One string per row, the values joined by a bar; NULL reads as empty text. A row of 3, NULL and x
// becomes "3||x".
QStringList rows(const QString &sql)
{
    QSqlQuery q(db());
    if (!q.exec(sql))
        qFatal("fixture: %s\n%s", qPrintable(q.lastError().text()), qPrintable(sql));
    QStringList out;
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i)
            values << q.value(i).toString();
        out << values.join(QLatin1Char('|'));
    }
    return out;
}

// Empties the tables but keeps the schema, so each test starts from the same structure without a
// reload.
void resetAll()
{
    // the workstation's local state goes too: typed drafts and cached scans
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(DraftStore::defaultPath() + QLatin1String(suffix));
    QDir(ScanSource::cacheFolder()).removeRecursively();
    QDir(CheckedCopies::queueFolder()).removeRecursively();
    QSettings().remove(QStringLiteral("estimate/byTask"));   // the scoring window's task alone, by discipline
    QSqlQuery q(db());
    // BASE TABLE leaves out views, which cannot be truncated.
    q.exec(QStringLiteral("SELECT `table_name` FROM information_schema.tables WHERE `table_schema`='sorev' "
                          "AND `table_type`='BASE TABLE'"));
    QStringList tables;
    while (q.next())
        tables << q.value(0).toString();
    // TRUNCATE refuses a table that a foreign key refers to while the checks are on. The setting
    // holds for this session only, and works because exec uses the same connection each time.
    // TRUNCATE also restarts the automatic ids.
    exec(QStringLiteral("SET foreign_key_checks=0"));
    for (const QString &t : tables)
        exec(QStringLiteral("TRUNCATE TABLE `%1`").arg(t));
    exec(QStringLiteral("SET foreign_key_checks=1"));
    // Triggers outlive TRUNCATE, so one that a test created would still act in the next. Root is
    // needed only if there is a trigger to drop, which lets a run without access to the socket
    // pass through here.
    QSqlQuery triggers(db());
    triggers.exec(QStringLiteral("SELECT `trigger_name` FROM information_schema.triggers WHERE `trigger_schema`='sorev'"));
    while (triggers.next())
        rootSql(QStringLiteral("DROP TRIGGER `%1`").arg(triggers.value(0).toString()));
}

// Loads with the workstation's own account and the configured host and port, not as root, so it
// also works where the socket is out of reach.
void loadDemo()
{
    resetAll();
    const Config &cfg = Config::get();
    QProcess client;
    // an unprivileged run (the installed-program test) may not read the checkout: it is given a copy
    const QString demo = qEnvironmentVariable("VARDEX_TEST_DEMO_SQL", sourceDir() + QStringLiteral("/services/db/demo.sql"));
    client.setStandardInputFile(demo);
    // The password must be joined to -p: as a separate word it would be taken for the database
    // name, and the client would prompt.
    client.start(QStringLiteral("mariadb"),
                 {QStringLiteral("--no-defaults"), QStringLiteral("-h"), cfg.dbHost, QStringLiteral("-P"),
                  QString::number(cfg.dbPort), QStringLiteral("-usorev"), QStringLiteral("-p") + cfg.dbPasswordPlain,
                  QStringLiteral("--default-character-set=utf8mb4"), QStringLiteral("sorev")});
    if (!client.waitForFinished(60000) || client.exitCode() != 0)
        qFatal("fixture: loading the demo data failed: %s", client.readAllStandardError().constData());
}

namespace {
// Takes the name of an environment variable that holds the script's path, not the path itself. The
// script has to return within 90 seconds, so it cannot stay in the foreground with a server.
void runScript(const char *variable)
{
    QProcess script;
    script.start(QStringLiteral("bash"), {qEnvironmentVariable(variable)});
    if (!script.waitForFinished(90000) || script.exitCode() != 0)
        qFatal("fixture: %s failed: %s", variable, script.readAllStandardError().constData());
}

// Closing first gives up the old session even if Qt still counts it as open; the new one picks up
// the current global settings, so applySqlMode goes before this.
void reconnectFixture()
{
    QSqlDatabase d = db();   // the fixture's own connection went with the server
    d.close();
    if (!d.open())
        qFatal("fixture: cannot connect to the test database: %s", qPrintable(d.lastError().text()));
}
} // namespace

void restartDatabase()
{
    runScript("VARDEX_TEST_DB_RESTART");
    applySqlMode();   // a server's global settings go with it
    reconnectFixture();
}

// Leaves the fixture's connection as it is; startDatabase renews it, so checks through exec,
// scalar or rows belong after that call.
void stopDatabase() { runScript("VARDEX_TEST_DB_STOP"); }

void startDatabase()
{
    runScript("VARDEX_TEST_DB_UP");
    applySqlMode();
    reconnectFixture();
}

void stopFiles() { runScript("VARDEX_TEST_FILES_STOP"); }
void startFiles() { runScript("VARDEX_TEST_FILES_UP"); }

// Returns the part of the text that the variant's character set can store. The server converts it
// there and back, a character it lacks returns as a question mark, and only positions that come
// back unchanged are kept. Under latin1, "aжb" returns as "a?b" and the result is "ab"; a question
// mark in the original matches itself and stays.
QString holdable(const QString &text)
{
    const QString charset = schemaVariant();
    QSqlQuery q(db());
    const QString literal = NamedQuery::textLiteral(text, db().driver());
    if (!q.exec(QStringLiteral("SELECT CAST(CONVERT(CONVERT(%1 USING utf8mb4) USING %2) AS CHAR CHARACTER SET utf8mb4)")
                    .arg(literal, charset))
        || !q.next())
        qFatal("fixture: %s", qPrintable(q.lastError().text()));
    // Compared by code point, not by QChar: a character beyond the basic plane is two QChars but
    // one replacement mark, and the positions after it would no longer line up.
    const QList<uint> back = q.value(0).toString().toUcs4(), original = text.toUcs4();
    QList<uint> kept;
    for (int i = 0; i < original.size(); ++i)
        if (i < back.size() && back[i] == original[i])
            kept << original[i];
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(kept.constData()), kept.size());
}

// The complement of holdable, each refused character once, in order of first appearance. Under
// latin1, "жaжш" gives "жш"; when everything can be stored, the result is empty.
QString unholdable(const QString &text)
{
    const QList<uint> kept = holdable(text).toUcs4();
    QList<uint> refused;
    for (const uint c : text.toUcs4())
        if (!kept.contains(c) && !refused.contains(c))
            refused << c;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(refused.constData()), refused.size());
}

QString sourceDir() { return QStringLiteral(VARDEX_SOURCE_DIR); }
QString filesRoot() { return qEnvironmentVariable("VARDEX_TEST_FILES_ROOT"); }
QString lettersDir() { return qEnvironmentVariable("VARDEX_TEST_LETTERS"); }

} // namespace Fixture

// Fills every connection slot, so that the next ordinary login is refused. The old limit is read
// before it is lowered, and beforeTaking runs under the low limit while slots may still be free,
// for connections the test needs to have already.
FullServer::FullServer(const std::function<void()> &beforeTaking)
    : m_before(Fixture::rootScalar(QStringLiteral("SELECT @@GLOBAL.max_connections")).toInt())
{
    Fixture::rootSql(QStringLiteral("SET GLOBAL max_connections = 10"));   // the server's least
    if (beforeTaking)
        beforeTaking();
    // Stops at the first refused login, or at kMostHolders if none is refused. The refused
    // holder's name is listed too, so the destructor unregisters it with the others.
    for (bool open = true; open && m_holders.size() < kMostHolders;) {
        m_holders << QStringLiteral("holder%1").arg(m_holders.size());
        // The connection stays open in Qt's registry under its name after this local handle goes.
        // No handle may outlive the loop, because removeDatabase expects none in use.
        QSqlDatabase held = QSqlDatabase::cloneDatabase(Fixture::db(), m_holders.last());
        open = held.open();
    }
}

// The holders go first, which frees slots before root connects to restore the limit.
FullServer::~FullServer()
{
    for (const QString &name : std::as_const(m_holders))
        QSqlDatabase::removeDatabase(name);
    Fixture::rootSql(QStringLiteral("SET GLOBAL max_connections = %1").arg(m_before));
}

// The switch is the mere presence of an empty file with that name, created by opening it for
// writing. Two switches of one name must not overlap: the first to go removes the file for both.
FileServerSwitch::FileServerSwitch(const QString &name) : m_flag(Fixture::filesRoot() + QStringLiteral("/lib/") + name)
{
    QFile flag(m_flag);
    if (!flag.open(QIODevice::WriteOnly))
        qFatal("fixture: cannot switch the file server to %s", qPrintable(name));
}

FileServerSwitch::~FileServerSwitch()
{
    QFile::remove(m_flag);
}

// Only the port differs from the normal configuration, so a window given this one connects through
// the proxy.
Config CutProxy::config() const
{
    Config config = Config::get();
    config.dbPort = m_port;
    return config;
}

CutProxy::CutProxy(const QString &multiStatements) : m_process(new QProcess)
{
    // The process id keeps test processes running side by side apart. Proxies within one process
    // would share the file, so use one at a time.
    m_armFile = QDir::temp().filePath(QStringLiteral("vardex-cut-%1").arg(QCoreApplication::applicationPid()));
    // A file left by an earlier process with the same id would count as already armed.
    QFile::remove(m_armFile);
    QStringList args{Fixture::sourceDir() + QStringLiteral("/tests/cut_proxy.py"), QString::number(Config::get().dbPort), m_armFile};
    if (!multiStatements.isEmpty())
        args << multiStatements;
    m_process->start(QStringLiteral("python3"), args);
    // The proxy's first output line is its port, so waiting for output also waits until that port
    // is known.
    if (!m_process->waitForReadyRead(20000))
        qFatal("fixture: the cut proxy did not start");
    m_port = m_process->readLine().trimmed().toInt();
}

CutProxy::~CutProxy()
{
    m_process->kill();
    // Waits for the process to end before its object and its files are removed.
    m_process->waitForFinished(5000);
    delete m_process;
    QFile::remove(m_armFile);
    QFile::remove(m_armFile + QStringLiteral(".non-primary"));
}

// Switching off when it is already off does nothing; only a file that exists and cannot be removed
// is an error.
void CutProxy::setNonPrimary(bool on)
{
    QFile f(m_armFile + QStringLiteral(".non-primary"));
    if (on ? !f.open(QIODevice::WriteOnly) : (f.exists() && !f.remove()))
        qFatal("fixture: cannot switch the cut proxy");
}

// The ordinary and the intranet route both lead to this proxy, so what it does to connections
// affects both.
Config CutProxy::bothNetworks() const
{
    Config both = config();
    both.dbIntranetHost = QStringLiteral("127.0.0.1");
    both.dbIntranetPort = m_port;
    return both;
}

// Opening for writing truncates the file, so arming again replaces the earlier mode.
void CutProxy::arm(const QString &mode)
{
    QFile f(m_armFile);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("fixture: cannot arm the cut proxy");
    f.write(mode.toUtf8());
}

// The arm file's absence is the signal, so this is also true before the first arm; ask only after
// arming.
bool CutProxy::fired() const
{
    return !QFile::exists(m_armFile);
}
