// One expert of a region's grading day, as a process of its own (bench/region-day starts many):
// through the program's data library, as the windows call it (no widgets), it logs in, reads its
// list, scores works with comments, uploads checked copies, deletes and uploads some again, and
// answers appeals. Every action is written to the journal before it starts and with what the
// program told once it ends, so that the harness can hold the database and the file server to it:
//
//   region_day_expert EXPERT ACTIONS SEED JOURNAL [THINK-MS]
//
// Between actions the expert thinks for about THINK-MS (default 200); an action the program
// reports failed is tried again after a pause, twice at most, as an expert would press the button
// again; when the connection stayed closed after a failure, the expert first chooses the network
// again ("Выбор сети"), the program's way back to a server that came back, and takes the other
// network when that fails or when the server said it cannot take work now (the program offers it
// at once). On a cluster (VARDEX_CLUSTER_PORTS set) experts of even number start on the reserve
// network, as a centre's experts would be split between its two networks.
//
//   begin OP ARG EPOCH-MS
//   end OP ARG ok|failed|unknown|already MS [DETAIL...]
//   note network N                  (the expert chose network N after a failure)
//   note planted KIND KEY           (VARDEX_DAY_PLANT: this action's outcome is told wrong on purpose)
//   stats conflicts N
//
// VARDEX_DAY_PLANT=1 makes expert 1 lie, once each, as a faulty program would, so that the
// harness's checker can be seen to catch it: its first save is stored and told failed, its second
// save is not made and told saved, its first upload is stored and told failed.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include "data/DataModule.h"
#include "data/DataReader.h"
#include "data/Accounts.h"
#include "data/AppealsData.h"
#include "data/Statements.h"
#include "data/NamedQuery.h"
#include "data/ScoringData.h"
#include "data/UploadData.h"

namespace {

QFile journalFile;

void journal(const QString &line)
{
    journalFile.write(line.toUtf8() + '\n');
    journalFile.flush();   // a killed expert leaves every line it wrote
}

// A planted lie: the action was done, and is told failed.
class PlantedFailure : public VardexError {
public:
    using VardexError::VardexError;
};
int plantedSaves = 0, plantedUploads = 0;   // expert 1's lies told so far (VARDEX_DAY_PLANT)
int plantedWork = 0;   // the work of the first: its tries again are not planted on

// Runs one action and writes what the program told: ok, failed (nothing kept), unknown.
int thinkMs = 200;
bool serverAway = false;   // the last failure: the server cannot take work now

template <class F>
QString actOnce(const QString &op, const QString &arg, F &action)
{
    journal(QStringLiteral("begin %1 %2 %3").arg(op, arg).arg(QDateTime::currentMSecsSinceEpoch()));
    QElapsedTimer t;
    t.start();
    QString told = QStringLiteral("ok"), detail;
    try {
        detail = action();
        if (detail == QLatin1String("already")) {
            told = detail;
            detail.clear();
        }
    } catch (const PlantedFailure &e) {
        told = QStringLiteral("failed");
        detail = e.message();
    } catch (const OutcomeUnknown &e) {
        told = QStringLiteral("unknown");
        detail = QString::fromUtf8(e.what()).simplified().left(120);
    } catch (const ServerUnavailable &e) {
        serverAway = e.otherNetworkHelps();   // the program offers the other network only then
        told = QStringLiteral("failed");
        detail = QString::fromUtf8(e.what()).simplified().left(120);
    } catch (const std::exception &e) {
        told = QStringLiteral("failed");
        detail = QString::fromUtf8(e.what()).simplified().left(120);
    }
    journal(QStringLiteral("end %1 %2 %3 %4 %5").arg(op, arg, told).arg(t.nsecsElapsed() / 1e6, 0, 'f', 2).arg(detail));
    return told;
}

template <class F>
void act(const QString &op, const QString &arg, F action)
{
    const auto reconnect = [] {
        if (dataModule->connected() && !serverAway)
            return;
        if (!serverAway) {
            try {
                dataModule->changeNetwork(dataModule->net());
                return;
            } catch (const std::exception &) {
                // still away: the other network
            }
        }
        serverAway = false;
        const int other = 1 - dataModule->net();
        journal(QStringLiteral("note network %1").arg(other));
        try {
            dataModule->changeNetwork(other);
        } catch (const std::exception &) {
            // that one too: the next try says so
        }
    };
    int attempt = 1;
    for (; actOnce(op, arg, action) == QLatin1String("failed") && attempt < 3; ++attempt) {
        QThread::msleep(500);
        reconnect();
    }
    if (attempt == 3 && (!dataModule->connected() || serverAway)) {
        QThread::msleep(2000);   // the server is away: the expert waits a little before going on
        reconnect();
    }
    QThread::msleep(thinkMs / 2 + QRandomGenerator::global()->bounded(thinkMs + 1));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5 && args.size() != 6)
        return 2;
    if (args.size() == 6)
        thinkMs = args[5].toInt();
    const int expert = args[1].toInt(), actions = args[2].toInt();
    QRandomGenerator random(args[3].toUInt());
    journalFile.setFileName(args[4]);
    if (!journalFile.open(QIODevice::WriteOnly | QIODevice::Append))
        return 3;
    DataModule data;
    if (data.creationError())
        journal(QStringLiteral("note no connection at start"));
    if (qEnvironmentVariableIsSet("VARDEX_CLUSTER_PORTS") && expert % 2 == 0) {
        try {
            data.changeNetwork(1);
        } catch (const std::exception &) {
            journal(QStringLiteral("note no connection at start"));
        }
    }
    const QString email = expert == 1 ? QStringLiteral("bench@vetlan.test") : QStringLiteral("expert%1@vetlan.test").arg(expert);
    QTemporaryDir scans;

    const bool plant = expert == 1 && qEnvironmentVariable("VARDEX_DAY_PLANT") == QLatin1String("1");
    QList<int> toScore, scored;
    QList<QPair<QString, int>> uploaded;   // stored name, discipline
    QList<int> claimIds;
    bool listed = false, loggedIn = false;
    for (int n = 0; n < actions; ++n) {
        if (!loggedIn) {
            act(QStringLiteral("login"), email, [&] {
                // the login dialog's own check: the account, the bcrypt hash, the last login recorded
                if (Accounts::logIn(data.session, email, QStringLiteral("Demo2023")).outcome != Accounts::Login::LoggedIn
                    || data.session.expertId != expert)
                    throw VardexError(QStringLiteral("refused"));
                loggedIn = true;
                return QString();
            });
            continue;
        }
        if (!listed) {
            // read as the windows read at their opening: on the connection a window waits on
            act(QStringLiteral("list"), QString::number(expert), [&] { return DataReader::await<QString>([&] {
                NamedQuery *q = ScoringData::readWorkList(expert);
                toScore.clear();
                for (int r = 0; r < q->recordCount(); ++r)
                    toScore << q->value(r, QStringLiteral("id")).toInt();
                q->close();
                // the expert's claims, the way the appeal window reaches them
                claimIds.clear();
                AppealsData::readDisciplines(expert);
                NamedQuery *disciplines = AppealsData::disciplines();
                QList<int> ds;
                for (int r = 0; r < disciplines->recordCount(); ++r)
                    ds << disciplines->value(r, QStringLiteral("id")).toInt();
                for (int d : ds) {
                    AppealsData::readApplicants(d, expert);
                    NamedQuery *applicants = AppealsData::applicants();
                    QList<int> people;
                    for (int r = 0; r < applicants->recordCount() && r < 5; ++r)
                        people << applicants->value(r, QStringLiteral("usersID")).toInt();
                    for (int a : people)
                        for (const AppealsData::Claim &c : AppealsData::claims(a, d, expert))
                            claimIds << c.id;
                }
                listed = true;
                return QStringLiteral("%1 %2").arg(toScore.size()).arg(claimIds.size());
            }); });
            continue;
        }
        const quint32 dice = random.bounded(100);
        if (dice < 55 && !toScore.isEmpty()) {
            const int work = toScore.takeAt(int(random.bounded(quint32(std::min<qsizetype>(toScore.size(), 20)))));
            // the sheet opens first, its tasks read as the window reads them when the work is
            // chosen; the save is timed from the key, with the sheet on screen
            QList<ScoreSheet::Task> tasks;
            act(QStringLiteral("sheet"), QString::number(work), [&] {
                tasks = DataReader::await<QList<ScoreSheet::Task>>([work] { return ScoringData::tasks(work); });
                return QString::number(tasks.size());
            });
            if (tasks.isEmpty()) {   // not opened: the work stays to be scored
                toScore << work;
                continue;
            }
            act(QStringLiteral("save"), QString::number(work), [&] {
                QList<TaskScore> rows;
                for (const ScoreSheet::Task &t : std::as_const(tasks)) {
                    const int score = int(random.bounded(quint32(ScoreSheet::maxOf(t) + 1)));
                    rows.append({t.id, score, score < ScoreSheet::maxOf(t) ? QStringLiteral("Неполное решение, эксперт %1").arg(expert) : QString()});
                }
                if (rows.isEmpty())
                    throw VardexError(QStringLiteral("no tasks"));
                const QString key = QStringLiteral("%1|%2").arg(work).arg(expert);
                if (plant && plantedSaves == 1 && work != plantedWork) {   // not made, told saved
                    ++plantedSaves;
                    journal(QStringLiteral("note planted rolled-back-told-saved ") + key);
                    scored << work;
                    return QString::number(rows.size());
                }
                // as the scoring window saves: on the connection it waits on, the statements batched
                const ScoringData::ScoreSave outcome = DataReader::await<ScoringData::ScoreSave>(
                    [&] { return ScoringData::saveScores(work, expert, rows); });   // the same scores when tried again
                if (outcome == ScoringData::ScoreSave::AlreadyScored)
                    return QStringLiteral("already");
                scored << work;
                if (plant && plantedSaves == 0) {   // stored, told failed
                    ++plantedSaves;
                    plantedWork = work;
                    journal(QStringLiteral("note planted kept-told-failed ") + key);
                    throw PlantedFailure(QStringLiteral("planted"));
                }
                return QString::number(rows.size());
            });
        } else if (dice < 75 && !scored.isEmpty()) {
            const int work = scored.at(int(random.bounded(quint32(scored.size()))));
            act(QStringLiteral("upload"), QString::number(work), [&] {
                const std::optional<ScoringData::WorkOwner> owner = ScoringData::ownerOf(work);
                if (!owner)
                    throw VardexError(QStringLiteral("no work"));
                // a copy of its own: whoever overwrote it would show
                const QByteArray body = "%PDF-1.4\n% checked copy of work " + QByteArray::number(work) + " by expert "
                    + QByteArray::number(expert) + " action " + QByteArray::number(n) + "\n%%EOF\n";
                const QString path = scans.filePath(QStringLiteral("%1.pdf").arg(n));
                QFile f(path);
                f.open(QIODevice::WriteOnly);
                f.write(body);
                f.close();
                const int area = UploadData::workArea(owner->discipline, owner->participant).value_or(UploadData::kDefaultArea);
                const QString name = UploadData::send(area, owner->participant, owner->discipline, path);
                if (plant && plantedUploads == 0) {   // stored, told failed: the expert never learns its name
                    ++plantedUploads;
                    journal(QStringLiteral("note planted kept-told-failed ") + name);
                    throw PlantedFailure(QStringLiteral("planted"));
                }
                uploaded.append({name, owner->discipline});
                return name + u' ' + QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha1).toHex());
            });
        } else if (dice < 82 && !uploaded.isEmpty()) {
            const auto [name, discipline] = uploaded.takeAt(int(random.bounded(quint32(uploaded.size()))));
            act(QStringLiteral("delete"), name, [&, name = name, discipline = discipline] {
                NamedQuery *list = UploadData::readUploads(discipline, 0);
                int id = 0;
                for (int r = 0; r < list->recordCount() && id == 0; ++r)
                    if (list->value(r, QStringLiteral("bodyFile")).toString() == name)
                        id = list->value(r, QStringLiteral("id")).toInt();
                list->close();
                if (id == 0)
                    throw VardexError(QStringLiteral("not listed"));
                UploadData::remove(id, name);
                return QString();
            });
        } else if (!claimIds.isEmpty()) {
            const int claim = claimIds.at(int(random.bounded(quint32(claimIds.size()))));
            const QString answer = QStringLiteral("Ответ эксперта %1, действие %2: оценка оставлена без изменения.").arg(expert).arg(n);
            act(QStringLiteral("appeal"), QString::number(claim), [&] {
                AppealsData::saveAppealAnswers(expert, {{claim, answer}});
                return answer;
            });
        } else {
            listed = false;   // read the list again
        }
    }
    journal(QStringLiteral("stats conflicts %1").arg(lockConflictsRetried()));
    return 0;
}
