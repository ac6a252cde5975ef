// Two workstations, one on each network, doing the same thing at the same moment: one expert's
// sheet of one work saved from both (six works in turn), and fifteen uploads each for one
// participant. On a cluster the two networks reach two nodes, whose row locks and named locks do
// not see each other; only unique keys and the cluster's certification at the commit decide.
// Prints what each side was told and what the database holds; exits 1 when a sheet is stored
// twice or an upload failed. Run by bench/region-day after the day, on the same services.
//
//   cluster_race                                        the race and its checks
//   cluster_race save NET WORK EXPERT AT                one side: saves the sheet at AT (ms since the epoch)
//   cluster_race upload NET WORK COUNT FOLDER AT         one side: COUNT uploads of the work's participant
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include "../tests/TestFixture.h"
#include "data/DataModule.h"
#include "data/DataReader.h"
#include "data/ScoringData.h"
#include "data/Statements.h"
#include "data/UploadData.h"

namespace {

QTextStream out(stdout);

void waitUntil(qint64 at)
{
    const qint64 left = at - QDateTime::currentMSecsSinceEpoch();
    if (left > 0)
        QThread::msleep(ulong(left));
}

int side(const QStringList &a)
{
    DataModule data;
    try {
        if (a[2].toInt() != data.net())
            data.changeNetwork(a[2].toInt());
        // which server this side reached: on a cluster the two sides must be on two nodes
        const QVariantMap server = runBatch({QStringLiteral("SELECT @@port AS p, @@SESSION.wsrep_sync_wait AS w")}).value(0);
        out << "node " << server.value(QStringLiteral("p")).toString() << '\n';
        // the reads that decide what the expert is told see the cluster's commits, the node set as it may be
        if (qEnvironmentVariableIsSet("VARDEX_CLUSTER_PORTS") && server.value(QStringLiteral("w")).toInt() == 0)
            qFatal("this side's reads do not wait for the cluster (wsrep_sync_wait 0)");
        const int work = a[3].toInt();
        if (a[1] == QLatin1String("save")) {
            // each side's sheet its own (its network in the comment): whose sheet is stored shows
            QList<TaskScore> rows;
            for (const ScoreSheet::Task &t : ScoringData::tasks(work))
                rows.append({t.id, ScoreSheet::maxOf(t), QStringLiteral("сторона %1").arg(a[2])});
            DataReader::await<int>([] { return 0; });   // its connection made before the start
            waitUntil(a[5].toLongLong());
            // as the scoring window saves: on the connection it waits on, the statements batched
            const auto outcome = DataReader::await<ScoringData::ScoreSave>([&] { return ScoringData::saveScores(work, a[4].toInt(), rows); });
            // what the saving connection reads of the work afterwards (its node's view); the
            // outcome is told whatever becomes of that read
            QString seen;
            try {
                seen = DataReader::await<QString>([&] {
                    return runBatch({QStringLiteral("SELECT CONCAT(@@port, ' sees ', COUNT(*), ' ', COALESCE(GROUP_CONCAT(DISTINCT "
                                                    "`commentestimate`), '')) AS s FROM `zet_result` WHERE `untestedworkID`=%1").arg(work)})
                        .value(0).value(QStringLiteral("s")).toString();
                });
            } catch (const std::exception &e) {
                seen = QStringLiteral("nothing read: ") + QString::fromUtf8(e.what()).simplified().left(100);
            }
            out << (outcome == ScoringData::ScoreSave::Saved ? "saved" : "already") << " (retried " << lockConflictsRetried()
                << ", on " << seen << ")\n";
            return 0;
        }
        const ScoringData::WorkOwner owner = ScoringData::ownerOf(work).value();
        const int area = UploadData::workArea(owner.discipline, owner.participant).value_or(UploadData::kDefaultArea);
        const int count = a[4].toInt();
        waitUntil(a[6].toLongLong());
        for (int i = 0; i < count; ++i) {
            const QString path = QStringLiteral("%1/%2-%3.pdf").arg(a[5]).arg(a[2]).arg(i);
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write("%PDF-1.4\n% race " + path.toUtf8() + "\n%%EOF\n");
            f.close();
            try {
                out << "stored " << UploadData::send(area, owner.participant, owner.discipline, path) << '\n';
            } catch (const std::exception &e) {
                out << "failed " << QString::fromUtf8(e.what()).simplified().left(100) << '\n';
            }
        }
    } catch (const std::exception &e) {
        out << "failed " << QString::fromUtf8(e.what()).simplified().left(100) << '\n';
    }
    return 0;
}

// Both sides at once; their answers, one list per side.
QList<QStringList> race(const QStringList &side0, const QStringList &side1)
{
    const QString at = QString::number(QDateTime::currentMSecsSinceEpoch() + 2000);   // both connected by then
    QList<QProcess *> sides;
    // on a cluster the main network reaches node 1 and the reserve one node 2, as the day's experts
    const QStringList nodes = qEnvironmentVariable("VARDEX_CLUSTER_PORTS").split(u' ', Qt::SkipEmptyParts);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (nodes.size() == 3) {
        env.insert(QStringLiteral("VARDEX_DB_PORT"), nodes[0]);
        env.insert(QStringLiteral("VARDEX_DB_INTRANET_PORT"), nodes[1]);
    }
    for (const QStringList &args : {side0, side1}) {
        auto *p = new QProcess;
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(), args + QStringList{at});
        sides << p;
    }
    QList<QStringList> answers;
    QStringList reached;
    for (QProcess *p : sides) {
        p->waitForFinished(300000);
        QStringList lines = QString::fromUtf8(p->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        if (!lines.isEmpty() && lines.first().startsWith(QLatin1String("node ")))
            reached << lines.takeFirst().mid(5);
        answers << lines;
        delete p;
    }
    if (nodes.size() == 3 && (reached.size() != 2 || reached[0] == reached[1]))
        qFatal("the two sides did not reach two nodes: %s", qPrintable(reached.join(u' ')));
    return answers;
}

// What one cluster node answers, read through its own socket as root (not through the cluster).
QString onNode(int node, const QString &sql)
{
    QProcess client;
    client.start(QStringLiteral("mariadb"), {QStringLiteral("--no-defaults"), QStringLiteral("-uroot"), QStringLiteral("-N"),
                                             QStringLiteral("--socket=%1/node%2-run/sock").arg(qEnvironmentVariable("VARDEX_CLUSTER_RUN")).arg(node),
                                             QStringLiteral("sorev"), QStringLiteral("-e"), sql});
    client.waitForFinished(30000);
    return QString::fromUtf8(client.readAllStandardOutput() + client.readAllStandardError()).simplified();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 1)
        return side(args);
    const bool cluster = !qEnvironmentVariable("VARDEX_CLUSTER_PORTS").isEmpty();
    const int expert = 1;
    // works nobody scored, from the end of the list (the day's experts take theirs from the top)
    const QStringList works = Fixture::rows(QStringLiteral(
        "SELECT U.`id` FROM `zet_untestedwork` U WHERE U.`checkWork`=0 AND NOT EXISTS (SELECT 1 FROM `zet_result` R "
        "WHERE R.`untestedworkID`=U.`id`) AND EXISTS (SELECT 1 FROM `zet_evaluationsystem` S WHERE "
        "S.`educationlListID`=U.`educationallistID` AND S.`periodID`=U.`period_id`) ORDER BY U.`id` DESC LIMIT 7"));
    if (works.size() < 7)
        qFatal("the region has too few unscored works");
    int twice = 0, bothSaved = 0, failedSaves = 0, savedNotStored = 0;
    for (int i = 0; i < 6; ++i) {
        const QList<QStringList> told = race({QStringLiteral("save"), QStringLiteral("0"), works[i], QString::number(expert)},
                                             {QStringLiteral("save"), QStringLiteral("1"), works[i], QString::number(expert)});
        const int rows = Fixture::scalar(QStringLiteral("SELECT COUNT(*) FROM `zet_result` WHERE `untestedworkID`=%1 AND `expertID`=%2")
                                             .arg(works[i]).arg(expert)).toInt();
        const int tasks = int(Fixture::rows(QStringLiteral("SELECT S.`id` FROM `zet_evaluationsystem` S, `zet_untestedwork` U WHERE "
                                                           "U.`id`=%1 AND S.`educationlListID`=U.`educationallistID` AND "
                                                           "S.`periodID`=U.`period_id`").arg(works[i])).size());
        const QString a = told[0].value(0).section(u' ', 0, 0), b = told[1].value(0).section(u' ', 0, 0);
        const QStringList sides = Fixture::rows(QStringLiteral("SELECT DISTINCT `commentestimate` FROM `zet_result` WHERE "
                                                               "`untestedworkID`=%1 AND `expertID`=%2").arg(works[i]).arg(expert));
        out << QStringLiteral("  one sheet of work %1 (%2 tasks) from both networks at once: told %3 / %4; rows stored %5 (%6)\n")
                   .arg(works[i]).arg(tasks).arg(a, b).arg(rows).arg(sides.join(QStringLiteral(", ")));
        const int wrongBefore = twice + bothSaved + savedNotStored;
        twice += rows != tasks || sides.size() != 1;
        bothSaved += a == QLatin1String("saved") && b == QLatin1String("saved");
        // a side told saved whose sheet is not the one stored: its scores lost while told kept
        for (int side = 0; side < 2; ++side)
            savedNotStored += told[side].value(0).section(u' ', 0, 0) == QLatin1String("saved") && sides != QStringList(QStringLiteral("сторона %1").arg(side));
        if (cluster && twice + bothSaved + savedNotStored > wrongBefore) {
            // what each side was told and read afterwards, and what each node holds: where it went
            out << "    told: " << told[0].join(u' ') << " / " << told[1].join(u' ') << '\n';
            for (int node = 1; node <= 3; ++node)
                out << "    node " << node << ": "
                    << onNode(node, QStringLiteral("SELECT COUNT(*), GROUP_CONCAT(DISTINCT `commentestimate`) FROM `zet_result` WHERE "
                                                   "`untestedworkID`=%1; SHOW STATUS WHERE Variable_name IN ('wsrep_cluster_size', "
                                                   "'wsrep_cluster_status', 'wsrep_last_committed', 'wsrep_local_state_comment', "
                                                   "'wsrep_cluster_conf_id')").arg(works[i]))
                    << '\n';
        }
        failedSaves += a.startsWith(QLatin1String("failed")) || b.startsWith(QLatin1String("failed"));
    }

    const QString work = works[6];
    const int before = Fixture::scalar(QStringLiteral("SELECT COALESCE(MAX(`id`),0) FROM `zet_testedwork`")).toInt();
    QTemporaryDir folder;
    // the least helpful file server: one that overwrites a name it holds and answers 200
    const FileServerSwitch overwriting(QStringLiteral("overwrite"));
    const QList<QStringList> told = race({QStringLiteral("upload"), QStringLiteral("0"), work, QStringLiteral("15"), folder.path()},
                                         {QStringLiteral("upload"), QStringLiteral("1"), work, QStringLiteral("15"), folder.path()});
    QStringList failures, stored;
    for (const QStringList &lines : told)
        for (const QString &l : lines)
            (l.startsWith(QLatin1String("stored ")) ? stored : failures) << l.section(u' ', 1);
    const QStringList rows = Fixture::rows(QStringLiteral("SELECT `bodyFile` FROM `zet_testedwork` WHERE `id`>%1").arg(before));
    // each row's file there with its own upload's bytes (an overwritten name holds another's)
    int missing = 0;
    for (const QString &name : rows) {
        QFile f(Fixture::filesRoot() + QStringLiteral("/testedwork/") + name);
        missing += !f.open(QIODevice::ReadOnly) || !f.readAll().contains("% race ");
    }
    QSet<QByteArray> contents;
    for (const QString &name : rows) {
        QFile f(Fixture::filesRoot() + QStringLiteral("/testedwork/") + name);
        if (f.open(QIODevice::ReadOnly))
            contents.insert(f.readAll());
    }
    missing += int(rows.size() - contents.size());   // two names holding one upload: one was overwritten
    const bool rowsRight = QSet<QString>(rows.begin(), rows.end()) == QSet<QString>(stored.begin(), stored.end())
        && rows.size() == stored.size() && missing == 0;
    out << QStringLiteral("  uploads for one participant from both networks at once: %1 of 30 stored, %2 failed%3; rows %4, "
                          "files missing %5\n")
               .arg(stored.size()).arg(failures.size())
               .arg(failures.isEmpty() ? QString() : QStringLiteral(" (") + failures.first() + u')')
               .arg(rows.size()).arg(missing);
    out << QStringLiteral("%1 race: sheets stored twice %2 of 6, both told saved %3, told saved not stored %7, saves failed %4; "
                          "uploads failed %5 of 30, rows and files %6\n")
               .arg(cluster ? QStringLiteral("cluster") : QStringLiteral("one server"))
               .arg(twice).arg(bothSaved).arg(failedSaves).arg(failures.size())
               .arg(rowsRight ? QStringLiteral("right") : QStringLiteral("WRONG"))
               .arg(savedNotStored);
    out.flush();
    return twice == 0 && bothSaved == 0 && savedNotStored == 0 && failures.isEmpty() && rowsRight ? 0 : 1;
}
