// A region's grading day: many experts at once (region_day_expert, a process each) against one
// database and one file server, with the database restarted, the experts' link to it cut, the
// file server failing and an expert killed mid-save while they work. Then the database and the
// file server are held to what every expert was told. Prints the figures and, last,
//   region day: violations V, lost L, ...
// and exits 1 when V or L is not 0. Needs the environment of scripts/services.sh with a region
// loaded (bench/region-day sets it up). On a cluster (cluster_start's environment) the main
// network reaches node 1 and the reserve node 2, the experts split between them, and the faults
// are node 1 cut off from the others for 10 s, then node 2 killed and restarted; the checks read
// through node 3. With VARDEX_CLUSTER_PROXY_PORT (cluster_proxy_start) both networks go through
// the proxy in front of the nodes instead.
//   region_day [--experts N] [--actions K] [--think MS] [--short]
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <optional>

#include "../tests/TestFixture.h"

namespace {

QTextStream out(stdout);

struct End {
    int expert;
    QString op, arg, told;
    double ms;
    QStringList detail;
    qint64 startedAt = 0;   // ms since the epoch
};

// A lie told on purpose (VARDEX_DAY_PLANT): its kind and the work|expert or stored name it is about.
struct Plant {
    QString kind, key;
};

// The actions an expert ended, and in `unended` the one a kill cut short (told nothing: its
// outcome is whatever the server kept).
QList<End> readJournal(int expert, const QString &path, int &conflicts, QList<End> &unended, QList<Plant> *plants = nullptr)
{
    QList<End> ends;
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    std::optional<End> open;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QStringList w = QString::fromUtf8(raw).split(u' ');
        if (w.size() >= 3 && w[0] == QLatin1String("stats"))
            conflicts += w[2].toInt();
        else if (w.size() >= 3 && w[0] == QLatin1String("begin"))
            open = End{expert, w[1], w[2], QStringLiteral("unended"), 0, {}, w.value(3).toLongLong()};
        else if (w.size() >= 5 && w[0] == QLatin1String("end")) {
            ends.append({expert, w[1], w[2], w[3], w[4].toDouble(), w.mid(5), open ? open->startedAt : 0});
            open.reset();
        } else if (w.size() == 4 && w[0] == QLatin1String("note") && w[1] == QLatin1String("planted") && plants)
            plants->append({w[2], w[3]});
    }
    if (open)
        unended.append(*open);
    return ends;
}

double percentile(QList<double> v, double p)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min<qsizetype>(v.size() - 1, qsizetype(p * v.size()))];
}

// How often a line occurs in the journals: "\nend " is their progress.
int journalLines(const QString &dir, const QByteArray &start = "\nend ")
{
    int n = 0;
    for (const QString &name : QDir(dir).entryList({QStringLiteral("*.log")})) {
        QFile f(dir + u'/' + name);
        if (f.open(QIODevice::ReadOnly))
            n += int(f.readAll().count(start));
    }
    return n;
}

QString lastLine(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
    return QString::fromUtf8(lines.last());
}

struct Run {
    QList<QProcess *> experts;
    QString dir;
};

int thinkMs = 300;

// Experts arrive one after another, as a morning's logins do: fifty bcrypt checks started in one
// instant on the bench's cores, which also run every expert's client and the servers, would time
// that machine's queue, not the server's answer to a save.
constexpr int kArrivalMs = 100;

Run start(const QList<int> &ids, int actions, const QString &dir, const QProcessEnvironment &env)
{
    Run run{{}, dir};
    for (int id : ids) {
        if (!run.experts.isEmpty())
            QThread::msleep(kArrivalMs);
        auto *p = new QProcess;
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->setStandardOutputFile(QProcess::nullDevice());
        p->start(QCoreApplication::applicationDirPath() + QStringLiteral("/region_day_expert"),
                 {QString::number(id), QString::number(actions), QString::number(20261211 + id),
                  dir + QStringLiteral("/%1.log").arg(id), QString::number(thinkMs)});
        run.experts << p;
    }
    return run;
}

bool finished(const Run &run)
{
    QCoreApplication::processEvents();   // a process's end is noticed through the event loop
    for (QProcess *p : run.experts)
        if (p->state() != QProcess::NotRunning && !p->waitForFinished(0))
            return false;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    int experts = 50, actions = 40;
    const bool shortRun = args.contains(QStringLiteral("--short"));
    // --plant: expert 1 tells three outcomes wrong on purpose; the day passes only when the
    // checker finds each of them and nothing else
    const bool plant = args.contains(QStringLiteral("--plant"));
    const QStringList nodes = qEnvironmentVariable("VARDEX_CLUSTER_PORTS").split(u' ', Qt::SkipEmptyParts);
    const bool cluster = nodes.size() == 3;
    const QString clusterRun = qEnvironmentVariable("VARDEX_CLUSTER_RUN");
    if (shortRun) {
        experts = 20;
        actions = cluster ? 60 : 30;   // a node's restart and the cut of 10 s need a longer day
        thinkMs = 600;
    }
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--experts"))
            experts = args[i + 1].toInt();
        if (args[i] == QLatin1String("--actions"))
            actions = args[i + 1].toInt();
        if (args[i] == QLatin1String("--think"))
            thinkMs = args[i + 1].toInt();
    }
    QTemporaryDir work;
    const QString cutFile = work.filePath(QStringLiteral("cut"));
    const QString failFile = Fixture::filesRoot() + QStringLiteral("/lib/fail");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (plant)
        env.insert(QStringLiteral("VARDEX_DAY_PLANT"), QStringLiteral("1"));
    QProcess proxy;
    const QString clusterProxy = qEnvironmentVariable("VARDEX_CLUSTER_PROXY_PORT");
    if (cluster && !clusterProxy.isEmpty()) {   // one address for both networks, the proxy fails over
        env.insert(QStringLiteral("VARDEX_DB_PORT"), clusterProxy);
        env.insert(QStringLiteral("VARDEX_DB_INTRANET_PORT"), clusterProxy);
    } else if (cluster) {
        env.insert(QStringLiteral("VARDEX_DB_PORT"), nodes[0]);
        env.insert(QStringLiteral("VARDEX_DB_INTRANET_PORT"), nodes[1]);
    } else {
        // the experts reach the database through a link the harness can cut, on a port the
        // system picks (a fixed one may be taken)
        proxy.start(QStringLiteral("python3"), {QCoreApplication::applicationDirPath() + QStringLiteral("/../../bench/delay_proxy.py"),
                                                QStringLiteral("0"), QStringLiteral("127.0.0.1"),
                                                qEnvironmentVariable("VARDEX_DB_PORT"), QStringLiteral("0"), cutFile});
        if (!proxy.waitForReadyRead(10000))
            qFatal("the proxy did not start: %s", proxy.readAllStandardError().constData());
        const int proxyPort = QString::fromLatin1(proxy.readLine()).section(u' ', 1).trimmed().toInt();
        if (proxyPort <= 0)
            qFatal("the proxy did not say its port");
        env.insert(QStringLiteral("VARDEX_DB_PORT"), QString::number(proxyPort));
        env.insert(QStringLiteral("VARDEX_DB_INTRANET_PORT"), QString::number(proxyPort));
    }
    const auto nodeCommand = [&](const QString &script, const QStringList &args) {
        if (QProcess::execute(QStringLiteral("bash"), QStringList{clusterRun + u'/' + script} + args) != 0)
            qFatal("%s failed", qPrintable(script));
    };
    const auto nodeState = [&](int node) {
        QProcess client;
        client.start(QStringLiteral("mariadb"), {QStringLiteral("--no-defaults"), QStringLiteral("-uroot"), QStringLiteral("-N"),
                                                 QStringLiteral("--socket=%1/node%2-run/sock").arg(clusterRun).arg(node),
                                                 QStringLiteral("-e"), QStringLiteral("SHOW STATUS LIKE 'wsrep_local_state_comment'")});
        client.waitForFinished(30000);
        return QString::fromUtf8(client.readAllStandardOutput()).section(u'\t', 1).trimmed();
    };
    const auto nodeSql = [&](int node, const QString &sql) {
        if (QProcess::execute(QStringLiteral("mariadb"), {QStringLiteral("--no-defaults"), QStringLiteral("-uroot"),
                                                          QStringLiteral("--socket=%1/node%2-run/sock").arg(clusterRun).arg(node),
                                                          QStringLiteral("-e"), sql}) != 0)
            qFatal("%s on node %d failed", qPrintable(sql), node);
    };

    const int resultsBefore = Fixture::scalar("SELECT COALESCE(MAX(`id`),0) FROM `zet_result`").toInt();
    const int uploadsBefore = Fixture::scalar("SELECT COALESCE(MAX(`id`),0) FROM `zet_testedwork`").toInt();
    QHash<QString, QString> answersBefore;   // claim -> its answer before the day
    for (const QString &row : Fixture::rows(QStringLiteral("SELECT `id`, COALESCE(`answerСlaim`, '') FROM `zet_appeal`")))
        answersBefore.insert(row.section(u'|', 0, 0), row.section(u'|', 1));
    const QString testedDir = Fixture::filesRoot() + QStringLiteral("/testedwork");
    const QSet<QString> filesBefore = [&] {
        const QStringList l = QDir(testedDir).entryList(QDir::Files);
        return QSet<QString>(l.begin(), l.end());
    }();

    // one expert alone first: the save's time without anyone beside it
    const QString aloneDir = work.filePath(QStringLiteral("alone"));
    QDir().mkpath(aloneDir);
    Run alone = start({experts + 1}, actions, aloneDir, env);
    while (!finished(alone))
        QThread::msleep(50);

    // then all of them, with the faults
    const QString dayDir = work.filePath(QStringLiteral("day"));
    QDir().mkpath(dayDir);
    QList<int> ids;
    for (int e = 1; e <= experts; ++e)
        ids << e;
    QElapsedTimer clock;
    clock.start();
    Run day = start(ids, actions, dayDir, env);
    const int total = experts * actions;
    QStringList faults;
    if (cluster && !clusterProxy.isEmpty())
        faults << QStringLiteral("both networks through HAProxy");
    int stage = 0, nodeStage = 0;
    int killed = 0;
    const auto at = [&] { return clock.elapsed() / 1000; };
    QProcess nodeUp;
    qint64 restartedAt = 0, isolatedAt = 0;
    // each server fault from its start to its end (ms since the epoch): the saves that overlap one,
    // or the 10 s after it while the others notice, are timed apart from the rest of the day
    QList<QPair<qint64, qint64>> faultTimes;
    const auto now = [] { return QDateTime::currentMSecsSinceEpoch(); };
    qint64 isolatedEpoch = 0, restartedEpoch = 0;
    while (!finished(day) && clock.elapsed() < 30 * 60 * 1000) {
        QThread::msleep(100);
        const double done = double(journalLines(dayDir)) / total;
        if (cluster) {
            // node 1 cut off while the main network's experts work on it (they move to node 2),
            // then node 2 killed under everyone (back to node 1) and restarted
            if (nodeStage == 0 && done >= 0.15) {
                isolatedEpoch = now();
                nodeSql(1, QStringLiteral("SET GLOBAL wsrep_provider_options='gmcast.isolate=1'"));
                isolatedAt = at();
                ++nodeStage;
            } else if (nodeStage == 1 && at() >= isolatedAt + 10) {
                nodeSql(1, QStringLiteral("SET GLOBAL wsrep_provider_options='gmcast.isolate=0'"));
                faultTimes.append({isolatedEpoch, now()});
                faults << QStringLiteral("node 1 (main network) cut off from the others for 10 s at %1 s").arg(isolatedAt);
                ++nodeStage;
            } else if (nodeStage == 2 && done >= 0.45 && nodeState(1) == QLatin1String("Synced")) {
                // one fault at a time: node 1 back in step first (two nodes away is no quorum)
                faultTimes.append({now(), now()});
                nodeCommand(QStringLiteral("node2-stop"), {QStringLiteral("-9")});
                faults << QStringLiteral("node 2 (reserve network) killed at %1 s").arg(at());
                ++nodeStage;
            } else if (nodeStage == 3 && done >= 0.6) {
                nodeUp.start(QStringLiteral("bash"), {clusterRun + QStringLiteral("/node2-up")});   // rejoins while the day goes on
                restartedAt = at();
                restartedEpoch = now();
                ++nodeStage;
            } else if (nodeStage == 4 && (nodeUp.state() == QProcess::NotRunning || nodeUp.waitForFinished(0))) {
                if (nodeUp.exitStatus() != QProcess::NormalExit || nodeUp.exitCode() != 0)
                    qFatal("node 2 did not rejoin the cluster");
                faults << QStringLiteral("node 2 restarted at %1 s, synced at %2 s").arg(restartedAt).arg(at());
                faultTimes.append({restartedEpoch, now()});   // a joining node's state transfer slows the others
                ++nodeStage;
            }
        }
        // on a cluster the nodes' faults take the place of the cut link and the restart
        if (stage == 0 && done >= 0.15) {
            if (!cluster) {
                const qint64 from = now();
                QFile(cutFile).open(QIODevice::WriteOnly);
                QThread::msleep(3000);
                QFile::remove(cutFile);
                faultTimes.append({from, now()});
                faults << QStringLiteral("link cut for 3 s at %1 s").arg(at());
            }
            ++stage;
        } else if (stage == 1 && done >= 0.35) {
            QFile(failFile).open(QIODevice::WriteOnly);
            QThread::msleep(3000);
            QFile::remove(failFile);
            faults << QStringLiteral("file server answering 500 for 3 s at %1 s").arg(at());
            ++stage;
        } else if (stage == 2 && done >= 0.55) {
            if (!cluster) {
                const qint64 from = now();
                Fixture::restartDatabase();
                faultTimes.append({from, now()});
                faults << QStringLiteral("database restarted at %1 s").arg(at());
            }
            ++stage;
        } else if (stage == 3 && done >= 0.7) {
            for (int i = 0; i < ids.size() && !killed; ++i)
                if (day.experts[i]->state() == QProcess::Running
                    && lastLine(dayDir + QStringLiteral("/%1.log").arg(ids[i])).startsWith(QLatin1String("begin save"))) {
                    ::kill(pid_t(day.experts[i]->processId()), SIGKILL);
                    killed = ids[i];
                }
            if (killed) {
                faults << QStringLiteral("expert %1 killed mid-save at %2 s").arg(killed).arg(at());
                ++stage;
            }
        }
    }
    const double seconds = clock.elapsed() / 1000.0;
    if (!finished(day))
        qFatal("the day did not end within 30 minutes");
    if (nodeStage == 1)
        nodeSql(1, QStringLiteral("SET GLOBAL wsrep_provider_options='gmcast.isolate=0'"));
    if (nodeStage == 4) {   // the day ended while node 2 rejoined
        if (!nodeUp.waitForFinished(300000) || nodeUp.exitCode() != 0)
            qFatal("node 2 did not rejoin the cluster");
        faults << QStringLiteral("node 2 restarted at %1 s, synced after the day's end").arg(restartedAt);
    }

    // what every expert was told
    int conflicts = 0, aloneConflicts = 0;
    QList<End> ends, unended, aloneUnended;
    QList<Plant> plants;
    for (int e : ids)
        ends += readJournal(e, dayDir + QStringLiteral("/%1.log").arg(e), conflicts, unended, &plants);
    QList<double> aloneSaves;
    const QList<End> aloneEnds = readJournal(experts + 1, aloneDir + QStringLiteral("/%1.log").arg(experts + 1), aloneConflicts, aloneUnended);
    for (const End &e : aloneEnds)
        if (e.op == QLatin1String("save") && e.told == QLatin1String("ok"))
            aloneSaves << e.ms;

    QStringList violations, lost;
    // every work scored in the day: a whole set of results per expert, and the work marked
    const QStringList sets = Fixture::rows(QStringLiteral(
        "SELECT R.`untestedworkID`, R.`expertID`, COUNT(*), (SELECT COUNT(*) FROM `zet_evaluationsystem` S WHERE "
        "S.`educationlListID`=U.`educationallistID` AND S.`periodID`=U.`period_id`), U.`checkWork` FROM `zet_result` R, "
        "`zet_untestedwork` U WHERE R.`id`>%1 AND U.`id`=R.`untestedworkID` GROUP BY R.`untestedworkID`, R.`expertID`")
                                               .arg(resultsBefore));
    QSet<QString> savedPairs;
    for (const QString &row : sets) {
        const QStringList v = row.split(u'|');
        savedPairs.insert(v[0] + u'|' + v[1]);
        if (v[2] != v[3] || v[4] != QLatin1String("1"))
            violations << QStringLiteral("work %1 by expert %2: %3 of %4 results, checkWork %5").arg(v[0], v[1], v[2], v[3], v[4]);
    }
    // what the experts were told of their saves, the last time they tried each work
    QHash<QString, QString> lastSave;
    // A killed expert's last save was cut short after any it ended: it may or may not be stored.
    for (const End &e : ends + unended)
        if (e.op == QLatin1String("save") && e.told != QLatin1String("already"))
            lastSave.insert(e.arg + u'|' + QString::number(e.expert), e.told);
    for (auto it = lastSave.cbegin(); it != lastSave.cend(); ++it) {
        const bool there = savedPairs.contains(it.key());
        if (it.value() == QLatin1String("ok") && !there)
            lost << QStringLiteral("save of work|expert %1 told saved, not there").arg(it.key());
        if (it.value() == QLatin1String("failed") && there)
            violations << QStringLiteral("save of work|expert %1 told failed, stored").arg(it.key());
    }
    // uploads: every row of the day with its file, every new file with its row, none overwritten.
    // Each expert's journal is in time order, the journals are not in order among them: what each
    // expert was last told of a name, then the name's one live upload. Names are handed out one
    // workstation at a time and a name comes back only once its row is deleted, so at most one
    // expert can hold a name's live upload.
    enum class Held { Stored, Deleted, Unknown };   // Unknown: a deletion told its outcome is unknown
    QHash<QString, QHash<int, QPair<Held, QString>>> heldBy;   // name -> expert -> what was told, content
    for (const End &e : aloneEnds + ends) {   // the expert alone uploaded before the day
        if (e.op == QLatin1String("upload") && e.told == QLatin1String("ok") && e.detail.size() >= 2)
            heldBy[e.detail[0]][e.expert] = {Held::Stored, e.detail[1]};
        if (e.op == QLatin1String("delete") && (e.told == QLatin1String("ok") || e.told == QLatin1String("unknown")))
            heldBy[e.arg][e.expert].first = e.told == QLatin1String("ok") ? Held::Deleted : Held::Unknown;
    }
    QSet<QString> deletedUnknown;   // the file went first; the row may be there or not
    QHash<QString, QString> rowsByName;
    for (const QString &row : Fixture::rows(QStringLiteral("SELECT `bodyFile`, `id` FROM `zet_testedwork` WHERE `id`>%1").arg(uploadsBefore)))
        rowsByName.insert(row.section(u'|', 0, 0), row.section(u'|', 1));
    for (auto it = heldBy.cbegin(); it != heldBy.cend(); ++it) {
        QStringList live;   // the contents told stored and not deleted
        bool unknown = false;
        for (const auto &[held, content] : it.value()) {
            if (held == Held::Stored)
                live << content;
            unknown = unknown || held == Held::Unknown;
        }
        if (unknown) {
            deletedUnknown.insert(it.key());
            continue;
        }
        if (live.size() > 1)
            violations << QStringLiteral("%1 told stored to %2 experts").arg(it.key()).arg(live.size());
        if (live.isEmpty()) {
            if (rowsByName.contains(it.key()))
                violations << QStringLiteral("%1 told deleted, its row is there").arg(it.key());
            continue;
        }
        if (!rowsByName.contains(it.key())) {
            lost << QStringLiteral("upload %1 told stored, no row").arg(it.key());
            continue;
        }
        QFile f(testedDir + u'/' + it.key());
        if (!f.open(QIODevice::ReadOnly))
            continue;   // said below: a row without its file
        if (!live.contains(QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex())))
            violations << QStringLiteral("%1 holds another expert's file: overwritten").arg(it.key());
    }
    // An upload told failed kept nothing: every row of the day is one an expert was told stored,
    // or one an upload told unknown (or cut short by the kill) may have kept.
    QSet<QString> mayHaveKept;   // "_<participant>_" of those uploads
    for (const End &e : ends + unended)
        if (e.op == QLatin1String("upload") && (e.told == QLatin1String("unknown") || e.told == QLatin1String("unended")))
            mayHaveKept.insert(u'_' + Fixture::scalar(QStringLiteral("SELECT `user_id` FROM `zet_untestedwork` WHERE `id`=%1").arg(e.arg.toInt())).toString() + u'_');
    for (auto it = rowsByName.cbegin(); it != rowsByName.cend(); ++it)
        if (!heldBy.contains(it.key())
            && std::none_of(mayHaveKept.cbegin(), mayHaveKept.cend(), [&](const QString &stem) { return it.key().contains(stem); }))
            violations << QStringLiteral("row %1 names %2, which no upload was told stored").arg(it.value(), it.key());
    // A deletion told "unknown" took the file before the commit it could not confirm: its row may
    // be left (the expert deletes it again once the list shows it).
    int rowsLeftByUnknown = 0;
    for (auto it = rowsByName.cbegin(); it != rowsByName.cend(); ++it)
        if (!QFile::exists(testedDir + u'/' + it.key())) {
            if (deletedUnknown.contains(it.key()))
                ++rowsLeftByUnknown;
            else
                violations << QStringLiteral("row %1 names %2, which the file server does not have").arg(it.value(), it.key());
        }
    // An upload told "unknown" could not learn whether its row was kept, so it leaves its file: taking
    // it back could leave a kept row without its file. No row names such a file; the next upload
    // for the participant passes its name by.
    QSet<QString> unknownStems;   // "_<participant>_" of the works whose upload was told unknown
    for (const End &e : ends)
        if (e.op == QLatin1String("upload") && e.told == QLatin1String("unknown"))
            unknownStems.insert(u'_' + Fixture::scalar(QStringLiteral("SELECT `user_id` FROM `zet_untestedwork` WHERE `id`=%1").arg(e.arg.toInt())).toString() + u'_');
    int leftByUnknown = 0;
    for (const QString &name : QDir(testedDir).entryList(QDir::Files)) {
        if (filesBefore.contains(name) || rowsByName.contains(name)
            || Fixture::scalar(QStringLiteral("SELECT COUNT(*) FROM `zet_testedwork` WHERE `bodyFile`='%1'").arg(name)).toInt() != 0)
            continue;
        if (std::any_of(unknownStems.cbegin(), unknownStems.cend(), [&](const QString &stem) { return name.contains(stem); }))
            ++leftByUnknown;
        else
            violations << QStringLiteral("file %1 without a row").arg(name);
    }
    // appeals: each claim's answer as it was last told saved (each claim is one expert's); an answer
    // told "unknown" after it may have replaced it
    QHash<QString, QString> lastAnswer;
    for (const End &e : ends) {
        if (e.op == QLatin1String("appeal") && e.told == QLatin1String("ok"))
            lastAnswer.insert(e.arg, e.detail.join(u' '));
        if (e.op == QLatin1String("appeal") && e.told == QLatin1String("unknown"))
            lastAnswer.remove(e.arg);
    }
    for (auto it = lastAnswer.cbegin(); it != lastAnswer.cend(); ++it) {
        const QString stored = Fixture::scalar(QStringLiteral("SELECT `answerСlaim` FROM `zet_appeal` WHERE `id`=%1").arg(it.key())).toString();
        if (stored != it.value())
            lost << QStringLiteral("claim %1's answer told saved, the stored one differs").arg(it.key());
    }
    // a claim whose every answer was told failed keeps the answer it had before the day
    QSet<QString> answeredMaybe;   // told saved, unknown or cut short at least once
    for (const End &e : ends + unended)
        if (e.op == QLatin1String("appeal") && e.told != QLatin1String("failed"))
            answeredMaybe.insert(e.arg);
    for (const End &e : ends)
        if (e.op == QLatin1String("appeal") && !answeredMaybe.contains(e.arg)) {
            answeredMaybe.insert(e.arg);   // checked once
            const QString stored = Fixture::scalar(QStringLiteral("SELECT COALESCE(`answerСlaim`, '') FROM `zet_appeal` WHERE `id`=%1").arg(e.arg)).toString();
            if (stored != answersBefore.value(e.arg))
                violations << QStringLiteral("claim %1's answers all told failed, one is stored").arg(e.arg);
        }
    // on a cluster, the nodes hold the same tables once every one has applied the day
    if (cluster) {
        QStringList sums;
        for (int node = 1; node <= 3; ++node) {
            QProcess client;
            client.start(QStringLiteral("mariadb"), {QStringLiteral("--no-defaults"), QStringLiteral("-uroot"), QStringLiteral("-N"),
                                                     QStringLiteral("--socket=%1/node%2-run/sock").arg(clusterRun).arg(node), QStringLiteral("sorev"),
                                                     QStringLiteral("-e"), QStringLiteral("SET SESSION wsrep_sync_wait=1; SELECT COUNT(*) FROM `zet_result`; "
                                                                                          "CHECKSUM TABLE `zet_result`, `zet_testedwork`, `zet_appeal`, `zet_untestedwork`")});
            client.waitForFinished(60000);
            sums << QString::fromUtf8(client.readAllStandardOutput()).simplified();
        }
        if (sums[0] != sums[1] || sums[1] != sums[2] || sums[0].isEmpty())
            violations << QStringLiteral("the nodes' tables differ: ") + sums.join(QStringLiteral(" / "));
        else
            out << QStringLiteral("  nodes 1, 2 and 3 hold the same tables (checksums of results, uploads, appeals, works)\n");
    }

    // the figures
    QHash<QString, QList<double>> times;
    QHash<QString, int> told;
    for (const End &e : ends) {
        if (e.told == QLatin1String("ok"))
            times[e.op] << e.ms;   // a failure's time says how soon it was told, not how the work goes
        ++told[e.told];
    }
    out << QStringLiteral("region day: %1 experts, %2 actions each (thinking about %6 ms between), %3 s; faults: %4\n")
               .arg(experts).arg(actions).arg(seconds, 0, 'f', 1).arg(faults.isEmpty() ? QStringLiteral("none") : faults.join(QStringLiteral("; "))).arg(thinkMs);
    out << QStringLiteral("  actions ended %1 (%2 per second): ok %3, failed %4, unknown %5, already scored %6; left unended by the killed expert %7\n")
               .arg(ends.size()).arg(ends.size() / seconds, 0, 'f', 1).arg(told.value("ok")).arg(told.value("failed"))
               .arg(told.value("unknown")).arg(told.value("already")).arg(unended.size());
    out << QStringLiteral("  experts took the other network %1 times\n").arg(journalLines(dayDir, "\nnote network "));
    out << QStringLiteral("  files without a row left by uploads told unknown: %1; rows without a file left by deletions told unknown: %2\n")
               .arg(leftByUnknown).arg(rowsLeftByUnknown);
    for (const char *op : {"login", "list", "sheet", "save", "upload", "delete", "appeal"}) {
        const QList<double> &t = times.value(QString::fromLatin1(op));
        out << QStringLiteral("  %1: %2 done, p50 %3 ms, p99 %4 ms\n").arg(QString::fromLatin1(op), -6).arg(t.size())
                   .arg(percentile(t, 0.5), 0, 'f', 1).arg(percentile(t, 0.99), 0, 'f', 1);
    }
    const double saveAlone = percentile(aloneSaves, 0.5), saveP99 = percentile(times.value(QStringLiteral("save")), 0.99);
    // the whole day, the faults' saves included, timed from the key: held to the target
    // (on one server: a cluster's node lost holds every save for the others' suspect timeout)
    out << QStringLiteral("  save alone (one expert before the day): p50 %1 ms; the day's save p99, faults included, is %2x it%3\n")
               .arg(saveAlone, 0, 'f', 1).arg(saveAlone > 0 ? saveP99 / saveAlone : 0, 0, 'f', 1)
               .arg(cluster ? QString()
                    : saveAlone > 0 && saveP99 <= 5 * saveAlone ? QStringLiteral(" (target 5x: met)") : QStringLiteral(" (target 5x: NOT met)"));
    // apart: the saves that met a server fault (from its start to 10 s after its end, while the
    // others notice), and the rest of the day
    QList<double> duringFaults, rest;
    for (const End &e : ends) {
        if (e.op != QLatin1String("save") || e.told != QLatin1String("ok"))
            continue;
        const qint64 from = e.startedAt, to = e.startedAt + qint64(e.ms);
        const bool met = std::any_of(faultTimes.cbegin(), faultTimes.cend(),
                                     [&](const auto &f) { return from <= f.second + 10000 && to >= f.first; });
        (met ? duringFaults : rest) << e.ms;
    }
    const double restP99 = percentile(rest, 0.99);
    out << QStringLiteral("  save p99 during server faults (%1 saves): %2 ms; the rest of the day (%3 saves): %4 ms, %5x one expert alone\n")
               .arg(duringFaults.size()).arg(percentile(duringFaults, 0.99), 0, 'f', 1).arg(rest.size())
               .arg(restP99, 0, 'f', 1).arg(saveAlone > 0 ? restP99 / saveAlone : 0, 0, 'f', 1);
    // a stock server's 151 connections: how many the day took at most, and what a full server refused
    int refused = 0;
    for (const End &e : ends)
        if (e.told == QLatin1String("failed") && e.detail.join(u' ').contains(QStringLiteral("заняты все соединения")))
            ++refused;
    out << QStringLiteral("  connections: at most %1 at once of the server's %2; actions refused for want of one: %3\n")
               .arg(Fixture::scalar(QStringLiteral("SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS "
                                                   "WHERE VARIABLE_NAME='MAX_USED_CONNECTIONS'")).toString(),
                    Fixture::scalar(QStringLiteral("SELECT @@GLOBAL.max_connections")).toString())
               .arg(refused);
    // why actions failed, the most frequent first
    QHash<QString, int> reasons;
    for (const End &e : ends)
        if (e.told == QLatin1String("failed"))
            ++reasons[e.op + QStringLiteral(": ") + e.detail.join(u' ').left(70)];
    QList<QPair<int, QString>> byCount;
    for (auto it = reasons.cbegin(); it != reasons.cend(); ++it)
        byCount.append({it.value(), it.key()});
    std::sort(byCount.begin(), byCount.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (int i = 0; i < byCount.size() && i < 6; ++i)
        out << QStringLiteral("  failed %1x, %2\n").arg(byCount[i].first).arg(byCount[i].second);
    // planted lies: each must be among what the checker found, and they must be all it found
    int caught = 0;
    for (const Plant &p : plants) {
        const QString key = p.key.contains(u'|') ? QStringLiteral("work|expert ") + p.key : p.key;
        const auto about = [&](const QString &v) { return v.contains(key + u' ') || v.endsWith(key) || v.contains(key + u','); };
        const qsizetype before = violations.size() + lost.size();
        violations.removeIf(about);
        lost.removeIf(about);
        const bool found = violations.size() + lost.size() < before;
        caught += found;
        out << QStringLiteral("  planted %1 (%2): %3\n").arg(p.kind, p.key, found ? QStringLiteral("caught") : QStringLiteral("MISSED"));
    }
    if (plant && (plants.size() != 3 || caught != plants.size()))
        violations << QStringLiteral("planted lies: %1 of 3 planted, %2 caught").arg(plants.size()).arg(caught);
    for (const QString &v : violations + lost)
        out << QStringLiteral("  ! ") << v << '\n';
    if (!violations.isEmpty() || !lost.isEmpty()) {
        work.setAutoRemove(false);   // the journals, to see what happened
        out << QStringLiteral("  journals kept in %1\n").arg(work.path());
    }
    out << QStringLiteral("region day: violations %1, lost %2, refused connections %6, deadlocks and lock waits retried %3, experts %4, actions %5\n")
               .arg(violations.size()).arg(lost.size()).arg(conflicts).arg(experts).arg(ends.size()).arg(refused);
    out.flush();
    proxy.kill();
    proxy.waitForFinished();
    qDeleteAll(alone.experts);
    qDeleteAll(day.experts);
    return violations.isEmpty() && lost.isEmpty() && refused == 0 ? 0 : 1;
}
