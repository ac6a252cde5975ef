// Transfers against the local file server, beside curl in the same run:
//   transfer_bench download   200 files of 1 MiB through the download engine, then
//                             curl --parallel --parallel-max 6 for the same files
//   transfer_bench upload     one 50 MiB file through the upload post, then curl -F
// Needs the environment of scripts/services.sh (VARDEX_FILES_URL, VARDEX_TEST_FILES_ROOT).
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

#include "data/Config.h"
#include "data/FileNames.h"
#include "data/DownloadEngine.h"
#include "data/FileServer.h"

namespace {

// Times the engine and the upload post in this process against curl started as a child process,
// then prints both times and their ratio. Each mode prepares its own input, runs both sides
// against the same server addresses and removes the files it left on the server's disk. The exit
// code reflects failed transfers; missed speed or memory targets are only printed. The quick
// switch cuts the work to 20 files and one round, or to a 5 MiB upload.
const bool quick = qEnvironmentVariableIntValue("VARDEX_BENCH_QUICK") == 1;   // once, small: still works?

// Peak resident memory of this process so far, in MiB.
double peakMiB()
{
    // The kernel's VmHWM line is a high-water mark in kB that does not fall when memory is freed.
    // "VmHWM: 51200 kB" loses its six-character label, is trimmed and split to "51200", and gives
    // 50 MiB. Without such a line the result is 0.
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

double runCurl(const QStringList &args)
{
    QElapsedTimer t;
    // The clock starts before the process does, so curl's start-up counts in its time.
    t.start();
    QProcess curl;
    curl.start(QStringLiteral("curl"), args);
    // -1 lifts QProcess's default limit of 30 seconds, which a long transfer could exceed.
    curl.waitForFinished(-1);
    // A failed curl run ends the whole benchmark, so its time never enters a ratio.
    if (curl.exitCode() != 0)
        qFatal("curl failed: %s", curl.readAllStandardError().constData());
    return t.elapsed() / 1000.0;
}

int download()
{
    const int files = quick ? 20 : 200;
    const QString root = qEnvironmentVariable("VARDEX_TEST_FILES_ROOT") + QStringLiteral("/benchwork");
    QDir().mkpath(root);
    // each a whole PDF (a header, 1 MiB of body, the end marker): the engine keeps nothing else
    QByteArray chunk = "%PDF-1.4\n" + QByteArray(1024 * 1024, 'x') + "\n%%EOF\n";
    QList<DownloadJob> jobs;
    // The limit comes from the engine's own constant, so both sides run equally many transfers at
    // once.
    QStringList curlArgs{QStringLiteral("-sS"), QStringLiteral("--fail"), QStringLiteral("--parallel"),
                         QStringLiteral("--parallel-max"), QString::number(DownloadEngine::kParallel)};
    QTemporaryDir ours, theirs;
    for (int i = 0; i < files; ++i) {
        const QString name = QStringLiteral("work_%1.pdf").arg(i);
        QFile f(root + QLatin1Char('/') + name);
        f.open(QIODevice::WriteOnly);
        // The header "%PDF-1.4\n" fills bytes 0 to 8, so index 9 is the first body byte and the
        // PDF header stays intact. File 0 gets 'a', file 25 'z' and file 26 'a' again.
        chunk[9] = char('a' + i % 26);
        f.write(chunk);
        // The same address goes into the engine's job and curl's arguments; only the target
        // directory differs.
        const QString url = documentAddress(QStringLiteral("benchwork"), name);
        jobs.append({url, ours.filePath(name)});
        curlArgs << QStringLiteral("-o") << theirs.filePath(name) << url;
    }
    // alternating rounds, best of each, so that neither side gets the warmer caches
    double engineSeconds = 1e9, curlSeconds = 1e9;
    // Holds the worst round, not the sum: rounds with 0, 2 and 0 failures give 2. The start value
    // of -1 is not success either, so the exit code is 0 only after a finished round without
    // failures.
    int failed = -1;
    for (int round = 0; round < (quick ? 1 : 5); ++round) {
        curlSeconds = std::min(curlSeconds, runCurl(curlArgs));
        QElapsedTimer t;
        t.start();
        auto *engine = new DownloadEngine(jobs);
        QEventLoop loop;
        int failedNow = 0;
        // The loop is the context object of both connections, so they end with it each round and
        // the lambdas cannot outlive the locals they capture by reference.
        QObject::connect(engine, &DownloadEngine::fileFinished, &loop, [&](int, const Outcome &outcome) { failedNow += !outcome.ok(); });
        QObject::connect(engine, &DownloadEngine::finished, &loop, [&] {
            failed = std::max(failed, failedNow);
            loop.quit();
        });
        engine->start();
        loop.exec();
        engineSeconds = std::min(engineSeconds, t.elapsed() / 1000.0);
    }
    // One figure covers all rounds of the engine; curl's memory belongs to another process and is
    // not in it.
    const double peak = peakMiB();
    QDir(root).removeRecursively();
    QTextStream out(stdout);
    out << "download of " << files << " files of 1 MiB, " << DownloadEngine::kParallel << " at a time\n"
        << "  engine: " << engineSeconds << " s, " << failed << " failed, peak memory " << peak << " MiB\n"
        << "  curl:   " << curlSeconds << " s\n"
        << "  ratio engine/curl: " << engineSeconds / curlSeconds << " (target <= 1.2), peak "
        << (peak < 100 ? "below" : "NOT below") << " 100 MiB\n";
    return failed == 0 ? 0 : 1;
}

int upload()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("4567.pdf"));
    {
        // The inner block closes the file, so buffered data is on disk before the upload reads it.
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        QByteArray chunk(1024 * 1024, 'y');
        for (int i = 0; i < (quick ? 5 : 50); ++i)
            f.write(chunk);
    }
    // Growth is counted from the peak reached so far, so memory use that stays under that earlier
    // peak shows as 0.
    const double before = peakMiB();
    QElapsedTimer t;
    t.start();
    QString error;
    try {
        FileServer::post(QStringLiteral("hostUploadCheckWork.php"),
                         {{QStringLiteral("attach"), {}, path, QStringLiteral("4567.pdf"), QStringLiteral("application/x-rar-compressed")},
                          {QStringLiteral("newNameFile"), QStringLiteral("BENCH_1.pdf"), {}, {}, {}}});
    } catch (const FileServer::Failure &f) {
        // A failed post is kept as text, so the curl run, the clean-up and the report still follow
        // before the exit code becomes 1.
        error = f.message();
    }
    const double oursSeconds = t.elapsed() / 1000.0;
    const double growth = peakMiB() - before;
    // Curl sends the same two form fields to the same script, under a different new name so that
    // the two uploads do not collide.
    const double curlSeconds = runCurl({QStringLiteral("-sS"), QStringLiteral("--fail"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                        QStringLiteral("-F"), QStringLiteral("attach=@") + path + QStringLiteral(";type=application/x-rar-compressed"),
                                        QStringLiteral("-F"), QStringLiteral("newNameFile=BENCH_2.pdf"),
                                        Config::get().filesUrl + QStringLiteral("hostUploadCheckWork.php")});
    for (const char *name : {"BENCH_1.pdf", "BENCH_2.pdf"})
        QFile::remove(qEnvironmentVariable("VARDEX_TEST_FILES_ROOT") + QStringLiteral("/testedwork/") + QLatin1String(name));
    QTextStream out(stdout);
    out << "upload of one " << (quick ? 5 : 50) << " MiB file\n"
        << "  ours: " << oursSeconds << " s" << (error.isEmpty() ? "" : ", FAILED: " + error) << ", peak memory growth "
        << growth << " MiB (target < 20)\n"
        << "  curl: " << curlSeconds << " s\n"
        << "  ratio ours/curl: " << oursSeconds / curlSeconds << " (target <= 1.2)\n";
    return error.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("download"))
        return download();
    if (mode == QLatin1String("upload"))
        return upload();
    std::fprintf(stderr, "usage: transfer_bench download|upload\n");
    // 2 marks a missing or unknown mode, apart from the 1 of a failed transfer.
    return 2;
}
