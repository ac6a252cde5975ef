#include "data/DataModule.h"

#include <QRandomGenerator>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QThread>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <mysql.h>
#include <poll.h>

#include "data/Config.h"
#include "data/DataReader.h"
#include "data/EventLog.h"
#include "data/SqlCatalogue.h"
#include "base/VardexError.h"

thread_local DataModule *dataModule = nullptr;

ExpertSession &ExpertSession::current()
{
    static ExpertSession none;
    if (!dataModule) {
        none.clear();
        return none;
    }
    return dataModule->session;
}

int ExpertSession::network()
{
    return dataModule ? dataModule->net() : 0;
}

bool ExpertSession::changeNetwork(int network)
{
    return dataModule && dataModule->changeNetwork(network);
}

namespace {

QString lineValue(const QString &line)
{
    return line.section(QLatin1Char('='), 1);
}

// Connect and I/O timeouts: an unreachable server must not hold the window for minutes.
#define VARDEX_STR2(x) #x
#define VARDEX_STR(x) VARDEX_STR2(x)
#define VARDEX_READ_TIMEOUT 60
static_assert(VARDEX_READ_TIMEOUT == kReadTimeoutSeconds);
const char *const kConnectOptions =
    "MYSQL_OPT_CONNECT_TIMEOUT=10;MYSQL_OPT_READ_TIMEOUT=" VARDEX_STR(VARDEX_READ_TIMEOUT) ";MYSQL_OPT_WRITE_TIMEOUT=60";

} // namespace

DataModule::DataModule(QObject *parent) : DataModule(Config::get(), parent) {}

DataModule::DataModule(const Config &config, const QString &connection, int network, bool batches)
    : DataModule(config, connection, network, batches, nullptr)
{
}

DataModule::DataModule(const Config &config, QObject *parent) : DataModule(config, QStringLiteral("vardex"), 0, false, parent) {}

DataModule::DataModule(const Config &config, const QString &connection, int network, bool batches, QObject *parent)
    : QObject(parent), m_net(network), m_config(config), m_connectionName(connection), m_batches(batches)
{
    dataModule = this;
    QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connectionName());
    for (const QueryDef &def : sqlCatalogue())
        m_queries.insert(def.name, new NamedQuery(def.name, def.lines, def.params, connectionName(), this));
    runtimeQuery = new NamedQuery(QStringLiteral("emptySQL"), {}, {}, connectionName(), this);
    m_queries.insert(runtimeQuery->name(), runtimeQuery);
    try {
        setUp();
    } catch (...) {
        // The caller shows it in the top-level error box; the program runs on without a connection.
        m_creationError = std::current_exception();
    }
}

DataModule::~DataModule()
{
    if (isWindowConnection())
        DataReader::stop();   // the reader's connection goes with the window's
    tearDown();
    if (dataModule == this)
        dataModule = nullptr;
}

void DataModule::setUp()
{
    const Config &cfg = m_config;
    const QString password = cfg.dbPasswordOverridden ? cfg.dbPasswordPlain
                                                      : decryptText(cfg.dbPasswordStored, cfg.dbPasswordKey);
    const QString hosts[2] = {cfg.dbHost, cfg.dbIntranetHost};
    const int ports[2] = {cfg.dbPort, cfg.dbIntranetPort};
    for (int i = 0; i < 2; ++i) {
        ConnectionProfile &p = m_profiles[size_t(i)];
        p.user = QStringLiteral("User_Name=sorev");
        p.password = QStringLiteral("Password=") + password;
        p.server = QStringLiteral("Server=") + hosts[i];
        p.database = QStringLiteral("Database=sorev");
        p.port = QStringLiteral("Port=") + QString::number(ports[i]);
    }
    session.clear();
    changeNetwork(m_net);
    connectToServer();
}

void DataModule::tearDown()
{
    for (NamedQuery *q : std::as_const(m_queries))
        q->close();
    closeConnection(false);
    QSqlDatabase::removeDatabase(connectionName());
}

QString DataModule::decryptText(const QString &stored, int key)
{
    QString result;
    result.reserve(stored.size());
    for (QChar c : stored)
        result += QChar(char16_t((c.unicode() - key) & 0xFFFF));
    return result;
}

void DataModule::closeConnection(bool notify)
{
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
        if (db.isValid())
            db.close();
    }
    const bool wasOpen = m_open;
    m_open = false;
    if (wasOpen && notify)
        emit afterDisconnect();
}

bool DataModule::changeNetwork(int network)
{
    closeConnection(true);
    m_net = network;
    const ConnectionProfile &p = m_profiles[size_t(network)];
    m_params = {p.server, p.database, p.user, p.password, p.port,
                QStringLiteral("DriverName=MySQL"), QStringLiteral("DriverID=MySQL"),
                QStringLiteral("CharacterSet=utf8"), QStringLiteral("Compress=false"),
                QStringLiteral("TinyIntFormat=tifBoolean")};
    QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    db.setHostName(lineValue(p.server));
    db.setDatabaseName(lineValue(p.database));
    db.setUserName(lineValue(p.user));
    db.setPassword(p.password.mid(QStringLiteral("Password=").size()));
    db.setPort(lineValue(p.port).toInt());
    db.setConnectOptions(QString::fromLatin1(kConnectOptions));
    return connectToServer();
}

namespace {
QMutex charsetsLock;
QHash<QString, QHash<QString, QString>> charsetsByServer;   // under charsetsLock

void forgetColumnCharsets()
{
    QMutexLocker lock(&charsetsLock);
    charsetsByServer.clear();
}
} // namespace

namespace {
// Whether the server is a Galera node. A node's reads see what it has applied, not yet what the
// cluster committed: there the reads that decide what the expert is told (is the save there, is
// the name free, is the sheet stored already) are made to see the cluster's commits, whatever the
// centre set for its nodes.
bool syncClusterReads(const DataModule &data, QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(data.query(QStringLiteral("GETclusterNode"))->text()) || !q.next()
        || q.value(1).toString().compare(QLatin1String("ON"), Qt::CaseInsensitive) != 0)
        return false;
    if (!q.exec(data.query(QStringLiteral("setClusterReadsSynced"))->text()))
        EventLog::write(QStringLiteral("Соединение %1").arg(data.connectionName()),
                        QStringLiteral("чтение не ждёт узлов кластера: ") + q.lastError().text());
    return true;
}
} // namespace

bool DataModule::connectToServer()
{
    QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    if (m_open && db.isOpen())
        return true;
    if (!db.open())
        raiseConnectionError(db.lastError());
    secureHandle(db);
    {
        QSqlQuery strict(db);
        if (!strict.exec(query(QStringLiteral("setStrictWrites"))->text()))
            EventLog::write(QStringLiteral("Соединение %1").arg(connectionName()),
                            QStringLiteral("строгий режим записи не включён: ") + strict.lastError().text());
    }
    m_clusterNode = syncClusterReads(*this, db);
    m_open = true;
    if (isWindowConnection())
        forgetColumnCharsets();   // another server, or the same one changed meanwhile
    emit afterConnect();
    return db.isOpen();
}

namespace {
MYSQL *clientHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (handle.isValid() && (qstrcmp(handle.typeName(), "MYSQL*") == 0 || qstrcmp(handle.typeName(), "st_mysql*") == 0))
        return *static_cast<MYSQL *const *>(handle.constData());
    return nullptr;
}
} // namespace

bool DataModule::closedByServer() const
{
    const QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    if (!db.isOpen())
        return true;
    MYSQL *mysql = clientHandle(db);
    if (!mysql)
        return false;
    // between statements nothing is due from the server: anything there (its end of the link
    // closed, a farewell error) means this connection is over
    pollfd link{int(mysql_get_socket(mysql)), POLLIN | POLLRDHUP, 0};
    return link.fd < 0 || (::poll(&link, 1, 0) > 0 && link.revents != 0);
}

void DataModule::secureHandle(QSqlDatabase &db)
{
    // Values travel as literals escaped by the client library for the connection's character
    // set: that set must be the UTF-8 the literals are written in, and a slip in the escaping
    // must not turn one statement into several. Only the connection the scoring window waits on
    // takes several in one text, for its save's one round trip (runBatch); where the server or
    // a proxy refuses that, it sends them one a trip like the others.
    MYSQL *mysql = clientHandle(db);
    const QString charset = mysql ? QString::fromLatin1(mysql_character_set_name(mysql)) : QString();
    QString refusal;
    const bool batches = takesBatches();
    if (!mysql)
        refusal = QStringLiteral("драйвер базы данных не предоставил соединение");
    else if (mysql_set_server_option(mysql, batches ? MYSQL_OPTION_MULTI_STATEMENTS_ON : MYSQL_OPTION_MULTI_STATEMENTS_OFF) != 0) {
        if (batches)
            batchesRefused();
        else
            refusal = QString::fromUtf8(mysql_error(mysql));
    }
    else if (charset != QLatin1String("utf8mb4") && charset != QLatin1String("utf8mb3") && charset != QLatin1String("utf8"))
        refusal = QStringLiteral("кодировка соединения %1 вместо utf8mb4").arg(charset);
    if (refusal.isEmpty())
        return;
    db.close();
    throw VardexError(QStringLiteral("DBConnection Error. UnknownMistake\r\n\r\n") + refusal);
}


QHash<QString, QString> DataModule::columnCharsets(const std::function<QHash<QString, QString>()> &read) const
{
    const QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    const QString server = QStringLiteral("%1:%2/%3").arg(db.hostName()).arg(db.port()).arg(db.databaseName());
    {
        QMutexLocker lock(&charsetsLock);
        if (const auto known = charsetsByServer.constFind(server); known != charsetsByServer.cend())
            return *known;
    }
    // read without the lock: a thread that asks meanwhile reads too, and neither waits on the other
    QHash<QString, QString> charsets = read();
    QMutexLocker lock(&charsetsLock);
    charsetsByServer.insert(server, charsets);
    return charsets;
}

void DataModule::batchesRefused()
{
    if (!m_batchesRefused)
        EventLog::write(QStringLiteral("Соединение %1").arg(connectionName()),
                        QStringLiteral("сервер не выполняет несколько запросов одним текстом: по одному за обмен"));
    m_batchesRefused = true;
}

bool DataModule::connected() const
{
    return m_open;
}

namespace {
// Why a server cannot take work now, in the expert's words; "" when the code is not such a refusal.
QString unavailableReason(int code)
{
    switch (code) {
    case 1040:   // too many connections
    case 1203:   // too many connections of this account
        return QStringLiteral("заняты все соединения сервера");
    case 1180:   // a commit refused: on a cluster, a node cut off from the others
        return QStringLiteral("сервер не смог сохранить изменения (узел кластера отделён от остальных)");
    case 1047:   // a cluster node not yet ready
        return QStringLiteral("узел кластера ещё не готов к работе");
    default:
        return {};
    }
}
QString serverText(const QSqlError &error)
{
    return error.databaseText().isEmpty() ? error.driverText() : error.databaseText();
}
} // namespace

bool DataModule::otherNetworkTakesWork() const
{
    const ConnectionProfile &p = m_profiles[size_t(1 - m_net)];
    const QString name = connectionName() + QStringLiteral("-probe");
    bool answers = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        db.setHostName(lineValue(p.server));
        db.setDatabaseName(lineValue(p.database));
        db.setUserName(lineValue(p.user));
        db.setPassword(p.password.mid(QStringLiteral("Password=").size()));
        db.setPort(lineValue(p.port).toInt());
        db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=3;MYSQL_OPT_READ_TIMEOUT=5;MYSQL_OPT_WRITE_TIMEOUT=5"));
        if (db.open()) {
            QSqlQuery q(db);
            answers = q.exec(query(QStringLiteral("GETactivePeriod"))->text());
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return answers;
}

namespace {
// A cluster node that cannot take work (1047): told as the cluster's loss of its majority when
// the other network's server cannot take work either, with no other network to offer.
[[noreturn]] void raiseNodeNotReady(const QString &serverText)
{
    if (dataModule && !dataModule->otherNetworkTakesWork())
        throw ServerUnavailable(ServerUnavailable::QuorumLost{}, serverText);
    throw ServerUnavailable(unavailableReason(1047), serverText);
}
} // namespace

void DataModule::raiseConnectionError(const QSqlError &error)
{
    static const QString crlf2 = QStringLiteral("\r\n\r\n");
    static const QString middle = QStringLiteral(" поднята ошибка, с сообщением : ");
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric);
    QString message = error.databaseText().isEmpty() ? error.driverText() : error.databaseText();
    if (!numeric) // not a MySQL client error: the driver itself failed (e.g. it cannot be loaded)
        throw VardexError(QStringLiteral("EDatabaseError") + middle + crlf2 + message);

    if (code == 1047)
        raiseNodeNotReady(message);
    const QString why = unavailableReason(code);
    if (!why.isEmpty())
        throw ServerUnavailable(why, message);
    QString prefix;
    bool unreachable = false;
    switch (code) {
    case 1045:
        prefix = QStringLiteral("DBConnection Error. User name or password are incorrect");
        break;
    case 1820:
    case 1862:
        prefix = QStringLiteral("DBConnection Error. User password is expired");
        break;
    case 2002: // refused TCP connection (Connector/C's number for it)
    case 2003:
    case 2005: // unknown host
    case 2006:
    case 2013:
        prefix = QStringLiteral("DBConnection Error. DBMS is not accessible due to some reason");
        unreachable = true;
        break;
    default:
        prefix = QStringLiteral("DBConnection Error. UnknownMistake");
        break;
    }
    const QString text = prefix + crlf2 + QStringLiteral("EMySQLNativeException") + middle + message;
    if (unreachable)
        throw ServerUnreachable(text);
    throw VardexError(text);
}

NamedQuery *DataModule::query(const QString &name) const
{
    NamedQuery *q = m_queries.value(name);
    if (!q)
        throw VardexError(QStringLiteral("Unknown query ") + name);
    return q;
}

void DataModule::sortQuery(NamedQuery *sorted, const QString &field)
{
    const QString orderLine = QStringLiteral("ORDER BY ") + field;
    sorted->close();
    QStringList lines = sorted->sql();
    if (!lines.isEmpty())
        lines.removeLast();
    lines << orderLine;
    sorted->setSQL(lines);
    sorted->open();
}

void noteStatementSent(const QString &statement)
{
    if (mainThreadStatementWatch && QCoreApplication::instance()
        && QThread::currentThread() == QCoreApplication::instance()->thread())
        mainThreadStatementWatch(statement);
}

void DataModule::startTransaction()
{
    noteStatementSent(QStringLiteral("BEGIN"));
    if (!m_open)
        reconnect();   // lost earlier and not opened again then
    QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    if (!db.transaction()) {
        if (isConnectionLoss(db.lastError())) {
            reconnect();
            if (db.transaction()) {
                m_inTransaction = true;
                return;
            }
        }
        raiseServerError(db.lastError());
    }
    m_inTransaction = true;
}

void DataModule::commit()
{
    noteStatementSent(QStringLiteral("COMMIT"));
    QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    m_inTransaction = false;
    if (!db.commit()) {
        if (isConnectionLoss(db.lastError())) {
            // the commit may have reached the server before the link broke
            try {
                reconnect();
            } catch (const std::exception &) {
                throw OutcomeUnknown(false);   // and the server cannot be asked now
            }
            throw OutcomeUnknown();
        }
        raiseCommitError(db.lastError());
    }
}

void DataModule::rollback()
{
    QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
    m_inTransaction = false;
    noteStatementSent(QStringLiteral("ROLLBACK"));
    db.rollback();
}

void DataModule::reconnect()
{
    m_inTransaction = false;   // whatever was open went with the old connection
    closeConnection(true);
    connectToServer();
}

bool isConnectionLoss(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    return code == QLatin1String("2006") || code == QLatin1String("2013") || code == QLatin1String("2055");
}


void raiseServerError(const QSqlError &error)
{
    const int code = error.nativeErrorCode().toInt();
    if (code == 1213)   // deadlock (on a cluster also a certification conflict)
        throw LockConflict(QStringLiteral("Сервер базы данных отменил операцию: другая операция меняла те же записи. "
                                          "Ничего не сохранено. (Ответ сервера: %1)").arg(serverText(error)));
    if (code == 1205)   // a lock waited for too long
        throw LockConflict(QStringLiteral("Записи заняты другой операцией дольше, чем сервер базы данных ждёт. "
                                          "Ничего не сохранено. (Ответ сервера: %1)").arg(serverText(error)));
    if (code == 1062)
        throw DuplicateRow(error.text());
    if (code == 1406 || code == 1265 || code == 1366 || code == 1264)   // too long, cut, not in the column's characters, out of range
        throw ValueRefused(QStringLiteral("Сервер базы данных не принял значение: оно не помещается в поле таблицы или не "
                                         "может быть записано без искажения. Ничего не сохранено. (Ответ сервера: %1)")
                              .arg(serverText(error)));
    if (code == 1047)
        raiseNodeNotReady(serverText(error));
    const QString why = unavailableReason(code);
    if (!why.isEmpty())
        throw ServerUnavailable(why, serverText(error));
    throw VardexError(error.text());
}

void raiseErrorAfterCommit(const QSqlError &error)
{
    const QString why = unavailableReason(error.nativeErrorCode().toInt());
    throw OutcomeUnknown(why.isEmpty() ? QStringLiteral("сервер не ответил на чтение после сохранения") : why, serverText(error));
}

void raiseCommitError(const QSqlError &error)
{
    if (error.nativeErrorCode() == QLatin1String("1180"))
        throw OutcomeUnknown(unavailableReason(1180), serverText(error));
    raiseServerError(error);
}
