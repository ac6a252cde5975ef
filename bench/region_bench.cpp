// A whole region's data in the local stack (bench/make_region.py), measured:
//   region_bench all     for SCALE 1 and 10: each list query's time and rows examined, with its
//                        list indexes and with them ignored; EXPLAIN at SCALE 10; opening and
//                        sorting the unchecked, upload and scoring lists in their windows
//                        (offscreen); login direct and through a delaying link; "Сохранить ВСЕ"
//                        of 2,000 scans against curl. Ends with the targets, met or not.
//   region_bench login   one process's login and single-statement times against the database
//                        the environment names (the delaying link is a separate process).
// Needs the environment of scripts/services.sh; VARDEX_BENCH_PROXY_PORT names the delaying link.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>

#include "../tests/Session.h"
#include "../tests/TestFixture.h"
#include "data/SavedWorks.h"
#include "data/Config.h"
#include "data/FileNames.h"
#include "data/DownloadEngine.h"
#include "scoring/ScoringWindow.h"
#include "widgets/Memo.h"
#include "uploads/UploadWindow.h"
#include "downloads/DownloadWindow.h"
#include "login/LoginDialog.h"

namespace {

// Loads generated data into the database, times the program's queries, windows, saving and login
// on it, and gathers verdicts that decide the exit code. For each scale main calls load first,
// because the later steps read what it stored. The list queries run through dataModule inside a
// block with its own DataModule, which ends before windows and saveAll set up their Workstation.
// The login part starts this same program again as a child and reads its figures back from "key
// value" lines. Both modes write through the one stream below, flushed before long steps so that
// progress shows.
QTextStream out(stdout);

struct Target {
    QString what;
    QString figure;
    bool met;
};
// Filled in the order the parts run and printed by main only after a full run; a quick run returns
// before that, though its parts still add to the list.
QList<Target> targets;

void target(const QString &what, const QString &figure, bool met)
{
    targets.append({what, figure, met});
}

// Returns the shortest run in milliseconds. The minimum is used because interruptions by other
// work only ever add time, so the smallest value lies closest to the real cost.
double bestOf(int runs, const std::function<void()> &fn)
{
    double best = 1e18;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        fn();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

// User and system time together, for RUSAGE_SELF or RUSAGE_CHILDREN. Children count only once they
// have ended and been waited for, so a caller must take the second reading after waitForFinished.
// One second of user time and 250,000 µs of system time give 1.25.
double cpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Rows the server read from tables (temporary ones excluded) on the program's connection so far.
qlonglong rowsRead()
{
    // The counter belongs to the session, so the figure means something only if the measured query
    // runs on this same connection. The statement held by runtimeQuery is replaced here.
    NamedQuery *q = dataModule->runtimeQuery;
    q->close();
    q->setSQL({QStringLiteral("SHOW SESSION STATUS LIKE 'Rows_read'")});
    q->open();
    // SHOW STATUS answers with the name in column 0 and the counter in column 1.
    const qlonglong rows = q->recordCount() ? q->value(0, 1).toLongLong() : 0;
    q->close();
    return rows;
}

// Lays down the schema and then pipes the generator's output into the same client command. A
// failure ends the program, since figures taken on half-loaded data would mean nothing.
void load(int scale)
{
    const QString root = Fixture::sourceDir();
    const Config &cfg = Config::get();
    const QString client = QStringLiteral("mariadb --no-defaults -h %1 -P %2 -usorev -p'%3' --default-character-set=utf8mb4 sorev")
                               .arg(cfg.dbHost).arg(cfg.dbPort).arg(cfg.dbPasswordPlain);
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The two-argument arg fills %1 and %2 in one pass and leaves %3 for the scale. With set -e
    // the shell stops if the schema fails, before the generator starts.
    p.start(QStringLiteral("bash"), {QStringLiteral("-c"),
                                     QStringLiteral("set -e; %1 < '%2/services/db/schema.sql'; python3 '%2/bench/make_region.py' %3 | %1")
                                         .arg(client, root).arg(scale)});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        qFatal("loading SCALE %d failed", scale);
    // Renews the table statistics after the bulk load, so that the optimizer chooses its plans by
    // the row counts of this scale.
    for (const char *t : {"zet_untestedwork", "zet_testedwork", "zet_result", "zet_appeal", "zet_users", "zet_setexpert",
                          "zet_users4add", "zet_educationallist", "zet_areas", "zet_periods"})
        Fixture::exec(QStringLiteral("ANALYZE TABLE `%1`").arg(QString::fromLatin1(t)));
}

// The list indexes, switched off and on again: the peer of each list query is itself without them.
const QList<QPair<QString, QString>> kListIndexes = {
    {QStringLiteral("zet_untestedwork"), QStringLiteral("edu_period_area")},
    {QStringLiteral("zet_testedwork"), QStringLiteral("edu_period_area")},
    {QStringLiteral("zet_result"), QStringLiteral("work_expert_period")},
    {QStringLiteral("zet_appeal"), QStringLiteral("expert_edu_period")},
    {QStringLiteral("zet_appeal"), QStringLiteral("user_edu_period")},
};

// An ignored index is still kept up to date but is not used by the optimizer, so switching it back
// needs no rebuild. The setting stays in the server after the call: whoever passes true must pass
// false afterwards, or the later measurements run without these indexes.
void ignoreListIndexes(bool ignore)
{
    for (const auto &[table, index] : kListIndexes)
        Fixture::exec(QStringLiteral("ALTER TABLE `%1` ALTER INDEX `%2` %3").arg(table, index, ignore ? "IGNORED" : "NOT IGNORED"));
}

// The name is what dataModule->query looks the statement up by; the values are set before each
// run, both for the timing and for EXPLAIN.
struct ListQuery {
    QString name;
    QList<QPair<QString, QVariant>> params;
};

// main compares the two scales by position in this list, so each scale has to be measured over the
// whole list in this order.
const QList<ListQuery> kLists = {
    {QStringLiteral("GETloadWork"), {{QStringLiteral("eduID"), 1}}},
    {QStringLiteral("GETuploadCheckWork0"), {{QStringLiteral("educationlListID"), 1}}},
    {QStringLiteral("GETuploadCheckWorkA"), {{QStringLiteral("areaID"), 7}, {QStringLiteral("educationlListID"), 1}}},
    {QStringLiteral("GETappealAnswerList"), {{QStringLiteral("eduID"), 1}, {QStringLiteral("expID"), 1}}},
    {QStringLiteral("GETestimate"), {{QStringLiteral("userID"), 1}}},
    {QStringLiteral("GETestimateScans"), {{QStringLiteral("userID"), 1}}},
    {QStringLiteral("GETworkResults"), {{QStringLiteral("untestID"), 1}, {QStringLiteral("userID"), 1}}},
    {QStringLiteral("appealExpertGet"), {{QStringLiteral("userID"), 100001}, {QStringLiteral("eduID"), 1}}},
};

struct ListFigures {
    double ms = 0;
    qlonglong examined = 0;
    int returned = 0;
};

// Runs the list once to warm it, once between two counter readings for the rows examined, and then
// seven times for the best time. The timed runs come after the counting so that they do not enter
// it.
ListFigures measureList(const ListQuery &l)
{
    NamedQuery *q = dataModule->query(l.name);
    // Closes first, so that each call is a fresh run of the statement with the values set again.
    const auto run = [&] {
        q->close();
        for (const auto &[name, value] : l.params)
            q->setParam(name, value);
        q->open();
    };
    run();   // warm
    ListFigures f;
    const qlonglong before = rowsRead();
    run();
    const qlonglong after = rowsRead();
    const qlonglong idle = rowsRead() - after;   // what SHOW STATUS itself reads
    // Reading the counter may itself add to it, so that share is taken off. With readings of 1000,
    // 1540 and 1580, idle is 40 and the query examined 1540 - 1000 - 40 = 500 rows. The lower
    // bound keeps a negative difference out of the growth ratio.
    f.examined = std::max<qlonglong>(0, after - before - idle);
    f.returned = q->recordCount();
    f.ms = bestOf(7, run);
    q->close();
    return f;
}

// Puts EXPLAIN before the list's own statement in a separate query with the same parameters and
// connection, leaving the original as it is. Each row prints as table/type/key/rows: table U of
// type ALL with a null key and 2000 rows gives U/ALL/-/2000. main calls it after the indexes are
// switched on again, so the plan shown is the one that uses them.
void explain(const ListQuery &l)
{
    NamedQuery *q = dataModule->query(l.name);
    NamedQuery probe(QStringLiteral("explain"), QStringList(QStringLiteral("EXPLAIN ")) + q->sql(), q->params(),
                     dataModule->connectionName());
    for (const auto &[name, value] : l.params)
        probe.setParam(name, value);
    probe.open();
    out << "  EXPLAIN " << l.name << ":";
    for (int r = 0; r < probe.recordCount(); ++r)
        out << "  " << probe.value(r, "table").toString() << "/" << probe.value(r, "type").toString() << "/"
            << (probe.value(r, "key").isNull() ? QStringLiteral("-") : probe.value(r, "key").toString()) << "/"
            << probe.value(r, "rows").toString();
    out << "\n";
}

// Opening a list in its window (the window's own re-read, then painting) and a title click on
// each of its columns (the first click on that column after the read: the slowest).
struct WindowFigures {
    double openMs = 0, bareMs = 0, sortMs = 0;   // sortMs: the slowest column
    QString sortColumn;
    int rows = 0;
};

// Delivers the waiting events first, then paints at once. repaint does not wait for the event loop
// as update would, so the painting falls inside the time the caller takes.
void paint(QWidget *w)
{
    QApplication::processEvents();
    w->repaint();
}

// The form must outlive the call, and reread must refill this grid's query, because the row count
// and the bare query's statement and values are taken from it afterwards. The first re-read and
// paint are not timed, so one-time setup stays out of openMs.
WindowFigures measureWindow(QWidget *form, Grid *grid, const std::function<void()> &reread)
{
    WindowFigures f;
    activate(form);
    reread();
    paint(grid);
    f.openMs = bestOf(5, [&] { reread(); paint(grid->viewport()); });
    NamedQuery *q = grid->query();
    f.rows = q->recordCount();
    // the bare query: the same statement with the same values in a query of its own, no view on it
    NamedQuery bare(QStringLiteral("bare"), q->sql(), q->params(), dataModule->connectionName());
    // params() supplies the declarations; the current values are copied one by one, so that the
    // bare query asks for exactly what the window shows.
    for (const ParamDecl &p : q->params())
        bare.setParam(p.name, q->param(p.name));
    f.bareMs = bestOf(5, [&] { bare.close(); bare.open(); });
    // every shown column, each clicked once after a fresh read; best of 3 reads per column
    QMap<int, double> best;
    for (int pass = 0; pass < 3; ++pass) {
        reread();
        paint(grid->viewport());
        for (int c = 0; c < grid->model()->columnCount(); ++c) {
            if (grid->isColumnHidden(c))
                continue;
            // Brings the column into view before the timer starts, so that the click can land on
            // its title and the scrolling is not counted.
            grid->scrollTo(grid->model()->index(0, c));
            QElapsedTimer t;
            t.start();
            clickTitle(grid, c);
            paint(grid->viewport());
            const double ms = t.nsecsElapsed() / 1e6;
            best[c] = best.contains(c) ? std::min(best[c], ms) : ms;
        }
    }
    // Takes the slowest of the columns' best times: 12, 9 and 10 ms in one column and 20, 18 and
    // 19 in another give 9 and 18, so 18 is reported. With >= a tie goes to the column further
    // right, and a column is named even when the times are 0.
    for (auto it = best.cbegin(); it != best.cend(); ++it)
        if (it.value() >= f.sortMs) {
            f.sortMs = it.value();
            f.sortColumn = grid->model()->headerData(it.key(), Qt::Horizontal).toString();
        }
    return f;
}

// Each form lives in its own block, so it is gone before the next one opens, and all of them use
// the main window of the one Workstation, which must outlive them.
void windows(int scale, QList<WindowFigures> &all)
{
    Workstation s;
    const auto show = [&](const char *what, const WindowFigures &f) {
        out << QStringLiteral("  %1: %2 rows, window %3 ms, bare query %4 ms (%5×), title click at most %6 ms (\"%7\")\n")
                   .arg(QString::fromUtf8(what)).arg(f.rows).arg(f.openMs, 0, 'f', 1).arg(f.bareMs, 0, 'f', 1)
                   .arg(f.openMs / f.bareMs, 0, 'f', 2).arg(f.sortMs, 0, 'f', 1).arg(f.sortColumn);
        out.flush();
    };
    {
        DownloadWindow form(&s.window);
        form.disciplines->selectIndex(0);
        const auto f = measureWindow(&form, form.works, [&] { form.reload(); });
        show("unchecked works (Дисциплина 1)", f);
        all << f;
        if (scale == 10) {
            // The verdict uses the unrounded times, not the printed ones. An opening of 62.4 ms
            // against a bare 45.0 ms prints 1.39× and is met, the limit being 67.5 ms.
            target(QStringLiteral("open the unchecked list ≤ 1.5× its bare query (SCALE 10)"),
                   QStringLiteral("%1 ms against %2 ms: %3×").arg(f.openMs, 0, 'f', 1).arg(f.bareMs, 0, 'f', 1).arg(f.openMs / f.bareMs, 0, 'f', 2),
                   f.openMs <= 1.5 * f.bareMs);
            target(QStringLiteral("its bare query ≤ 50 ms (SCALE 10, %1 rows)").arg(f.rows),
                   QStringLiteral("%1 ms").arg(f.bareMs, 0, 'f', 1), f.bareMs <= 50);
            target(QStringLiteral("title-click sort of that list ≤ 30 ms, any column"),
                   QStringLiteral("%1 ms (\"%2\", the slowest)").arg(f.sortMs, 0, 'f', 1).arg(f.sortColumn),
                   f.sortMs <= 30);
        }
    }
    {
        UploadWindow form(&s.window);
        form.disciplineList->selectIndex(0);
        const auto f = measureWindow(&form, form.uploadsGrid, [&] { form.readList(); });
        show("uploads (Дисциплина 1, all areas)", f);
        if (scale == 1)
            target(QStringLiteral("open the upload list ≤ 2× its bare query (SCALE 1)"),
                   QStringLiteral("%1 ms against %2 ms: %3×").arg(f.openMs, 0, 'f', 1).arg(f.bareMs, 0, 'f', 1).arg(f.openMs / f.bareMs, 0, 'f', 2),
                   f.openMs <= 2 * f.bareMs);
    }
    {
        ScoringWindow form(&s.window);
        show("works to score (expert 1)", measureWindow(&form, form.works, [&] { form.reload(); }));
    }
}

// "Сохранить ВСЕ" of discipline 1's works (2,000 at SCALE 1) in the window, against curl with
// the same parallelism for the same files; CPU time of each side included.
void saveAll()
{
    const QString root = Fixture::filesRoot() + QStringLiteral("/untestedwork");
    QDir().mkpath(root);
    // These ids have to pick the same works that the window lists for its first discipline, or the
    // two sides would fetch different files.
    const QStringList files = Fixture::rows(QStringLiteral(
        "SELECT `bodyFile` FROM `zet_untestedwork` WHERE `educationallistID`=1 AND `period_id`=2 ORDER BY `id`"));
    // The header is 9 bytes and the trailer 7, hence the 16 taken off: each file is exactly
    // 102,400 bytes.
    QByteArray body = "%PDF-1.4\n" + QByteArray(100 * 1024 - 16, 'x') + "\n%%EOF\n";
    for (const QString &name : files) {
        QFile f(root + QLatin1Char('/') + name);
        f.open(QIODevice::WriteOnly);
        f.write(body);
    }
    // With --fail an HTTP error gives a non-zero exit code, which the check after the run catches;
    // otherwise an error page would pass for a saved file.
    QStringList curlArgs{QStringLiteral("-sS"), QStringLiteral("--fail"), QStringLiteral("--parallel"),
                         QStringLiteral("--parallel-max"), QString::number(DownloadEngine::kParallel)};
    QTemporaryDir theirs;
    for (const QString &name : files)
        curlArgs << QStringLiteral("-o") << theirs.filePath(name) << documentAddress(QStringLiteral("untestedwork"), name);

    Workstation s;
    DownloadWindow form(&s.window);
    activate(&form);
    form.disciplines->selectIndex(0);
    form.reload();
    // Wall and CPU time keep separate minima, so the two figures of one side may come from
    // different rounds.
    double oursWall = 1e9, oursCpu = 1e9, curlWall = 1e9, curlCpu = 1e9;
    for (int round = 0; round < 3; ++round) {
        {
            const double cpu0 = cpuSeconds(RUSAGE_CHILDREN);
            QElapsedTimer t;
            t.start();
            QProcess curl;
            curl.start(QStringLiteral("curl"), curlArgs);
            curl.waitForFinished(-1);
            if (curl.exitCode() != 0)
                qFatal("curl failed: %s", curl.readAllStandardError().constData());
            curlWall = std::min(curlWall, t.elapsed() / 1000.0);
            curlCpu = std::min(curlCpu, cpuSeconds(RUSAGE_CHILDREN) - cpu0);
        }
        {
            // Empties the target folder so that each round saves into the same starting state.
            QDir(SavedWorks::downloadFolder(QStringLiteral("Дисциплина 1"))).removeRecursively();
            // The wait below ends at the first information message; one left from the previous
            // round would end it at once.
            s.platform.boxes.clear();
            const double cpu0 = cpuSeconds(RUSAGE_SELF);
            QElapsedTimer t;
            t.start();
            QTest::mouseClick(form.saveAllButton, Qt::LeftButton);
            // sleeping between events as the program's own loop does (a timed processEvents spins)
            QTimer wake;
            wake.start(50);
            // The message is the sign that saving has finished. WaitForMoreEvents sleeps until
            // something arrives, and the 50 ms timer makes sure the condition is looked at again
            // even when nothing else does.
            while (s.platform.texts(QStringLiteral("information")).isEmpty())
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            oursWall = std::min(oursWall, t.elapsed() / 1000.0);
            oursCpu = std::min(oursCpu, cpuSeconds(RUSAGE_SELF) - cpu0);
            if (s.platform.texts(QStringLiteral("information")).first().contains(QStringLiteral("Не удалось")))
                qFatal("the window did not save every file");
        }
    }
    QDir(SavedWorks::downloadFolder(QStringLiteral("Дисциплина 1"))).removeRecursively();
    for (const QString &name : files)
        QFile::remove(root + QLatin1Char('/') + name);
    out << QStringLiteral("  \"Сохранить ВСЕ\" of %1 × 100 KiB: window %2 s (CPU %3 s), curl --parallel-max %4: %5 s (CPU %6 s)\n")
               .arg(files.size()).arg(oursWall, 0, 'f', 2).arg(oursCpu, 0, 'f', 2).arg(DownloadEngine::kParallel)
               .arg(curlWall, 0, 'f', 2).arg(curlCpu, 0, 'f', 2);
    // Adds elapsed and CPU seconds on each side, so speed bought with more processor work still
    // counts. 2.0 + 0.6 s against 2.1 + 0.4 s is 2.6 / 2.5 = 1.04, within the limit.
    const double ratio = (oursWall + oursCpu) / (curlWall + curlCpu);
    target(QStringLiteral("\"Сохранить ВСЕ\" of %1 × 100 KiB ≤ 1.15× curl (time + CPU)").arg(files.size()),
           QStringLiteral("%1 s against %2 s: %3×").arg(oursWall + oursCpu, 0, 'f', 2).arg(curlWall + curlCpu, 0, 'f', 2).arg(ratio, 0, 'f', 2),
           ratio <= 1.15);
}

// Runs "region_bench login" in a child process with the database port given, returns its lines.
QStringList loginChild(int port)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both ports get the same value, so the child goes through the given port whichever of the two
    // networks it uses.
    env.insert(QStringLiteral("VARDEX_DB_PORT"), QString::number(port));
    env.insert(QStringLiteral("VARDEX_DB_INTRANET_PORT"), QString::number(port));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("login")});
    if (!p.waitForFinished(300000) || p.exitCode() != 0)
        qFatal("the login run failed");
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The space after the key keeps a longer key with the same beginning from matching. "login 12.5"
// gives 12.5; a key that is not there ends the program, so a lost figure cannot pass as 0.
double figure(const QStringList &lines, const QString &key)
{
    for (const QString &l : lines)
        if (l.startsWith(key + QLatin1Char(' ')))
            return l.section(QLatin1Char(' '), 1, 1).toDouble();
    qFatal("no figure %s", qPrintable(key));
    return 0;
}

void login()
{
    const int proxy = qEnvironmentVariableIntValue("VARDEX_BENCH_PROXY_PORT");
    if (!proxy) {
        out << "  login: VARDEX_BENCH_PROXY_PORT not set, the delaying link is skipped (bench/region sets it)\n";
        return;
    }
    // The same child runs twice, differing only in the port, so the ratio shows what the link's
    // delay adds to a login.
    const QStringList direct = loginChild(Config::get().dbPort);
    const QStringList slow = loginChild(proxy);
    const double d = figure(direct, "login"), l = figure(slow, "login");
    out << QStringLiteral("  login: direct %1 ms, over a 20 ms link %2 ms (%3×)\n").arg(d, 0, 'f', 1).arg(l, 0, 'f', 1).arg(l / d, 0, 'f', 2);
    out << QStringLiteral("  one statement over the 20 ms link: prepared each time (prepare, reset, execute) %1 ms, "
                          "prepared once (reset, execute) %2 ms, text with escaped values %3 ms\n")
               .arg(figure(slow, "prepared"), 0, 'f', 1).arg(figure(slow, "cached"), 0, 'f', 1).arg(figure(slow, "text"), 0, 'f', 1);
    target(QStringLiteral("login over a 20 ms link ≤ 2× direct"), QStringLiteral("%1 ms against %2 ms: %3×").arg(l, 0, 'f', 1).arg(d, 0, 'f', 1).arg(l / d, 0, 'f', 2),
           l <= 2 * d);
}

// Prints one line for each key that login() looks up with figure(); a key changed here must be
// changed there too.
int loginMode()
{
    Fixture::exec(QStringLiteral("UPDATE `zet_advertisement1` SET `isActive`=0"));
    RecordingPlatform platform;
    DataModule data;
    MainWindow window;
    window.attachDataModule(&data);
    // Answers the dialogs in the user's place: the login dialog is filled in and accepted, and any
    // other dialog is rejected, so that none waits for input.
    platform.onDialog = [](QDialog &d) {
        if (auto *dlg = qobject_cast<LoginDialog *>(&d)) {
            dlg->loginEdit->setText(QStringLiteral("bench@vetlan.test"));
            dlg->passwordEdit->setText(QStringLiteral("Demo2023"));
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    };
    double best = 1e18;
    for (int i = 0; i < 5; ++i) {
        // Forgets the previous login, so the check below proves that this round logged in; the id
        // left from the last round would satisfy it otherwise.
        data.session.expertId = -1;
        QElapsedTimer t;
        t.start();
        window.item(QStringLiteral("N2"))->trigger();
        best = std::min(best, t.nsecsElapsed() / 1e6);
        if (data.session.expertId != 1)
            qFatal("login failed: %s", qPrintable(platform.texts(QStringLiteral("error")).join(';')));
    }
    out << "login " << best << "\n";
    // The ways to send one statement with one value, over this connection.
    QSqlDatabase db = QSqlDatabase::database(dataModule->connectionName());
    const QString sql = QStringLiteral("SELECT `id` FROM `zet_users` WHERE `email`=?");
    out << "prepared " << bestOf(5, [&] {
        QSqlQuery q(db);
        q.prepare(sql);
        q.addBindValue(QStringLiteral("bench@vetlan.test"));
        q.exec();
        q.next();
    }) << "\n";
    QSqlQuery cached(db);
    // Prepared once outside the timing, so the runs below measure only binding, executing and
    // fetching.
    cached.prepare(sql);
    out << "cached " << bestOf(5, [&] {
        cached.addBindValue(QStringLiteral("bench@vetlan.test"));
        cached.exec();
        cached.next();
    }) << "\n";
    NamedQuery text(QStringLiteral("probe"), {QStringLiteral("SELECT `id` FROM `zet_users` WHERE `email`=:login")},
                    {{QStringLiteral("login"), ParamKind::String}}, dataModule->connectionName());
    out << "text " << bestOf(5, [&] {
        text.close();
        text.setParam(QStringLiteral("login"), QStringLiteral("bench@vetlan.test"));
        text.open();
    }) << "\n";
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, since that is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("login"))
        return loginMode();
    if (mode != QLatin1String("all")) {
        std::fprintf(stderr, "usage: region_bench all | login\n");
        return 2;
    }
    // quick (the test run): SCALE 1 only, to see that every part still runs; no targets
    const bool quick = qEnvironmentVariableIntValue("VARDEX_BENCH_QUICK") == 1;
    QMap<int, QList<ListFigures>> lists;
    for (int scale : quick ? QList<int>{1} : QList<int>{1, 10}) {
        out << "SCALE " << scale << ": loading...\n";
        out.flush();
        QElapsedTimer t;
        t.start();
        load(scale);
        out << QStringLiteral("SCALE %1 loaded in %2 s: %3 works, %4 results, %5 appeals\n")
                   .arg(scale).arg(t.elapsed() / 1000.0, 0, 'f', 1)
                   .arg(Fixture::scalar("SELECT COUNT(*) FROM `zet_untestedwork`").toInt())
                   .arg(Fixture::scalar("SELECT COUNT(*) FROM `zet_result`").toInt())
                   .arg(Fixture::scalar("SELECT COUNT(*) FROM `zet_appeal`").toInt());
        out.flush();
        {
        DataModule data;
        data.session.expertId = 1;
        for (const ListQuery &l : kLists) {
            // The run without the indexes comes first, so they are back in use for explain and for
            // the windows measured later.
            ignoreListIndexes(true);
            const ListFigures without = measureList(l);
            ignoreListIndexes(false);
            const ListFigures with = measureList(l);
            lists[scale] << with;
            out << QStringLiteral("  %1: %2 rows, %3 ms, %4 rows examined; without the list indexes %5 ms, %6 examined\n")
                       .arg(l.name, -20).arg(with.returned).arg(with.ms, 0, 'f', 2).arg(with.examined)
                       .arg(without.ms, 0, 'f', 2).arg(without.examined);
            if (scale == 10)
                explain(l);
            out.flush();
        }
        }
        QList<WindowFigures> w;
        windows(scale, w);
        if (scale == 1) {
            saveAll();
            login();
        }
    }
    if (quick) {
        out << "quick run: every part ran\n";
        return 0;
    }
    for (int i = 0; i < kLists.size(); ++i) {
        const ListFigures &a = lists[1][i], &b = lists[10][i];
        // Counts below 1 are raised to 1, so an empty list does not divide by zero. If examined
        // goes from 500 to 5,200 and returned from 200 to 2,000, the growth is 10.4 against 10,
        // and the 10 per cent allowance (limit 11) makes it met.
        const double examined = double(std::max<qlonglong>(1, b.examined)) / std::max<qlonglong>(1, a.examined);
        const double returned = double(std::max(1, b.returned)) / std::max(1, a.returned);
        target(QStringLiteral("%1: rows examined grow no faster than rows returned").arg(kLists[i].name),
               QStringLiteral("examined ×%1, returned ×%2").arg(examined, 0, 'f', 2).arg(returned, 0, 'f', 2),
               examined <= returned * 1.1);
    }
    out << "\nTargets:\n";
    bool all = true;
    for (const Target &t : targets) {
        out << (t.met ? "  met      " : "  NOT MET  ") << t.what << ": " << t.figure << "\n";
        all = all && t.met;
    }
    out << (all ? "All targets met.\n" : "Some targets are not met.\n");
    out.flush();
    // One target not met is enough for exit code 1, so a calling script can tell without reading
    // the text.
    return all ? 0 : 1;
}
