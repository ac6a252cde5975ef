#pragma once
#include <QSqlDatabase>
#include <QStringList>
#include <functional>

#include "data/Config.h"
#include <QString>
#include <QVariant>

// The tests' own view of the local services: a second database connection for setting up and
// checking rows, and the folders of the file server and the mail server.
namespace Fixture {

// The database as the test program wants it: our schema ("utf8mb4", the default) or a centre's
// older one (VARDEX_TEST_SCHEMA=utf8mb3 or cp1251: every table in that character set, and a
// strict server). Made when the fixture first connects.
QString schemaVariant();
QSqlDatabase db();
// The text without the characters the variant's tables cannot hold; and those characters, once each.
QString holdable(const QString &text);
QString unholdable(const QString &text);
void exec(const QString &sql);                 // fails the whole run on an SQL error
// As root over the server's socket: what the workstation's account may not do.
void rootSql(const QString &sql);
QString rootScalar(const QString &sql);
QVariant scalar(const QString &sql);
QStringList rows(const QString &sql);          // each row's values joined by "|"
void resetAll();                               // empties every table, the drafts and the scan cache
void loadDemo();                               // empties every table, then loads the demo data
void restartDatabase();                        // stops and starts the database server; data kept
void stopDatabase();                           // the server gone away
void startDatabase();                          // and back
void stopFiles();                              // the file server gone away (connections refused)
void startFiles();                             // and back, with the files it had
QString sourceDir();
QString filesRoot();
QString lettersDir();

} // namespace Fixture

// The server at its least number of connections, every one taken by others, until this goes
// (the holders closed, max_connections restored). `beforeTaking` runs once the limit is set and
// before the connections are taken (to cut the workstation's own, say).
class FullServer {
public:
    explicit FullServer(const std::function<void()> &beforeTaking = {});
    ~FullServer();
    bool full() const { return m_holders.size() < kMostHolders; }   // false: the server took every holder

private:
    static constexpr int kMostHolders = 20;
    int m_before = 0;
    QStringList m_holders;
};

// The reference file server switched to another kind (its `lib/NAME` flag: "overwrite",
// "hide-checked", "all-found", "lie", "redirect") while this lives.
class FileServerSwitch {
public:
    explicit FileServerSwitch(const QString &name);
    ~FileServerSwitch();

private:
    QString m_flag;
};

// The test database behind a proxy that breaks the link at the next commit when armed: "lost"
// (the commit never arrives) or "reply" (it is done, its answer never comes back).
class CutProxy {
public:
    // `multiStatements` "refuse" or "ignore": a proxy that will not run several statements in one
    // text (tests/cut_proxy.py says how it refuses).
    explicit CutProxy(const QString &multiStatements = QString());
    ~CutProxy();
    int port() const { return m_port; }
    Config config() const;   // the test configuration, the database reached through the proxy
    void arm(const QString &mode);
    // While on, every statement but SET and SHOW is answered 1047, as by a cluster node outside
    // the primary component.
    void setNonPrimary(bool on);
    // the configuration with both networks through the proxy
    Config bothNetworks() const;
    bool fired() const;   // the armed cut has happened

private:
    class QProcess *m_process;
    QString m_armFile;
    int m_port = 0;
};
