#pragma once
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QStringList>
#include <array>
#include <exception>
#include <functional>

#include "data/Config.h"
#include "data/ExpertSession.h"
#include "data/NamedQuery.h"

// How long the connection waits for the server's answer to one statement: a statement that
// waits on the server (a lock) must end well before it.
constexpr int kReadTimeoutSeconds = 60;

// One network profile: whole parameter lines, key=value, as handed to the database layer.
struct ConnectionProfile {
    QString user;
    QString password;
    QString server;
    QString database;
    QString port;
};

// The data module: the one connection, its two network profiles, the session and every named
// query. Lives for the whole run; dataModule points at it.
class DataModule : public QObject {
    Q_OBJECT
public:
    explicit DataModule(QObject *parent = nullptr);
    explicit DataModule(const Config &config, QObject *parent = nullptr);
    // A module of its own for another thread: its own connection (under `connection`), opened
    // on `network` at once. With `batches`, the connection takes several statements in one text
    // (runBatch: a save's statements in one round trip); every other connection refuses that.
    DataModule(const Config &config, const QString &connection, int network, bool batches = false);
    bool takesBatches() const { return m_batches && !m_batchesRefused; }
    // The server is a Galera node (asked at connect): its named locks and uncommitted rows are its own.
    bool clusterNode() const { return m_clusterNode; }
    // Whether the other network's server answers a read now: asked when this one's cluster node
    // cannot take work, before the expert is offered the other network (no use when neither can).
    bool otherNetworkTakesWork() const;
    // The server or a proxy before it will not run several statements in one text: this
    // connection sends them one a trip from now on, in the same transaction.
    void batchesRefused();
    ~DataModule() override;

    ExpertSession session;

    static QString decryptText(const QString &stored, int key);
    bool changeNetwork(int network);
    int net() const { return m_net; }   // the network profile in use
    bool connectToServer();
    bool connected() const;
    // Whether the server has closed this connection since its last statement (restarted, or it
    // dropped the connection), seen without a round trip; true when it is not open.
    bool closedByServer() const;
    const ConnectionProfile &profile(int index) const { return m_profiles[size_t(index)]; }
    // The ten parameter lines last handed to the connection, in order.
    const QStringList &connectionParams() const { return m_params; }
    // The connection error raised while the module was being created, if any.
    std::exception_ptr creationError() const { return m_creationError; }

    NamedQuery *query(const QString &name) const;   // throws for an unknown name
    NamedQuery *runtimeQuery = nullptr;

    void sortQuery(NamedQuery *sorted, const QString &field);

    const Config &config() const { return m_config; }

    // Several statements that must stand or fall together (the program's own addition).
    void startTransaction();
    void commit();
    void rollback();
    bool inTransaction() const { return m_inTransaction; }
    void beganInBatch() { m_inTransaction = true; }
    void committedInBatch() { m_inTransaction = false; }
    // After a lost connection (server restarted, network dropped): opens it again to the same
    // server. Raises the connection error when that fails.
    void reconnect();

    const QString &connectionName() const { return m_connectionName; }

    // "table.column" -> the column's character set as the server reports it, made by `read` once
    // per server and shared by the threads' connections (see Statements' unstorableCharacters);
    // made again once the window's connection has been opened anew (another server, or the same
    // one changed meanwhile).
    QHash<QString, QString> columnCharsets(const std::function<QHash<QString, QString>()> &read) const;

signals:
    void afterConnect();
    void afterDisconnect();
    // On the window's module, on the main thread: a data thread's connection was lost or could
    // not be opened (false), or was opened (true). The expert's sheets and saves go there.
    void readerReached(bool reached);

private:
    DataModule(const Config &config, const QString &connection, int network, bool batches, QObject *parent);
    int m_net = 0;
    void setUp();
    void tearDown();
    void closeConnection(bool notify);
    void secureHandle(QSqlDatabase &db);
    // the window's own, not a thread's: its opening reads the server's facts anew
    bool isWindowConnection() const { return m_connectionName == QLatin1String("vardex"); }
    [[noreturn]] void raiseConnectionError(const QSqlError &error);

    Config m_config;
    QString m_connectionName = QStringLiteral("vardex");
    std::array<ConnectionProfile, 2> m_profiles;
    QStringList m_params;
    QHash<QString, NamedQuery *> m_queries;
    std::exception_ptr m_creationError;
    bool m_open = false;
    bool m_inTransaction = false;
    bool m_batches = false;
    bool m_batchesRefused = false;
    bool m_clusterNode = false;
};

// The thread's data module: the window's on the main thread, the reader's on the reader's thread
// (a Qt SQL connection belongs to the thread that opened it).
extern thread_local DataModule *dataModule;

// "Server has gone away", "Lost connection": the connection itself failed, not the statement.
bool isConnectionLoss(const QSqlError &error);
// A statement's or a commit's failure by what the server did: LockConflict for a transaction it
// rolled back in favour of another (1213, 1205, at any statement or at the commit), DuplicateRow
// for a unique key's refusal, ServerUnavailable for a server that cannot take work now, else a
// plain VardexError.
[[noreturn]] void raiseServerError(const QSqlError &error);
// The same for a commit, or a write outside a transaction (it commits as it goes): a cluster node
// that refuses it (1180) may have sent it to the others before it was cut off, so the outcome is
// an OutcomeUnknown to be asked about, not a refusal.
[[noreturn]] void raiseCommitError(const QSqlError &error);
// A statement after a COMMIT answered done failed (not the link): the commit may be kept or not
// (a cluster node may answer done a transaction it rolled back), so its outcome is to be asked.
[[noreturn]] void raiseErrorAfterCommit(const QSqlError &error);

// Statements that stand or fall together: rolled back unless commit() was reached.
// Told of every statement sent to a server from the main thread, where the windows run: tests
// watch it to show that a window never waits on the network in its own thread. Empty: nobody
// watches.
inline std::function<void(const QString &statement)> mainThreadStatementWatch;
void noteStatementSent(const QString &statement);

class Transaction {
public:
    explicit Transaction(DataModule &data) : m_data(data) { m_data.startTransaction(); }
    // Begun by the first texts of a batch (runBatch) that starts with kBegin, not on its own.
    static constexpr const char *kBegin = "BEGIN WORK";
    struct InBatch {};
    Transaction(DataModule &data, InBatch) : m_data(data) { m_data.beganInBatch(); }
    // Ended by a batch that ended with "COMMIT" and succeeded.
    void committedInBatch()
    {
        m_data.committedInBatch();
        m_done = true;
    }
    ~Transaction()
    {
        if (!m_done)
            m_data.rollback();
    }
    void commit()
    {
        m_data.commit();
        m_done = true;
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

private:
    DataModule &m_data;
    bool m_done = false;
};
