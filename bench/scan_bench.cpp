// The scan beside the sheet, measured in the scoring window (offscreen) against the demo data:
//   - first page painted after a row change, for a 12-page A4 scan at 300 dpi: fetched from the
//     file server, and from the download window's saved copy; beside it, the peer: libcurl fetching
//     the same file in this process, and QtPdf loading it and rendering the same page on its own;
//   - open and first page through the helper process against QtPdf in this process, and the
//     same page at scale 2 against scale 1;
//   - memory with a 60-page scan open and scrolled end to end: the pane's rendered pages against
//     what holding every page at that size would take;
//   - the next work after a save: from the message's close to its first page painted;
//   - Ctrl+Down to the next work's scan, on the whole sheet and grading one task alone;
//   - the window at rest with a 12-page scan and the next work read ahead, in a process of its
//     own: its memory and its helpers', proportional (PSS) beside resident (RSS);
//   - with the database behind delaying links (VARDEX_BENCH_LINKS), in rounds alternating
//     with no delay: Ctrl+S to "Данные сохранены" and to the next work's first page, the window's
//     event loop held at most meanwhile, and a row change to a work not read ahead;
//   - the checked copy of the 12-page scan with 20 marks: the time to make it and its size, beside
//     the original's size and qpdf's own tool laying the same marks over the same pages.
// Needs the environment of scripts/services.sh (bench/scan sets it up).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QComboBox>
#include <QScrollArea>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <memory>
#include <cstdio>
#include <curl/curl.h>

#include "../tests/Session.h"
#include "../tests/TestFixture.h"
#include "data/FileNames.h"
#include "data/SavedWorks.h"
#include "gui/MarkPainter.h"
#include "widgets/ScanPane.h"
#include "gui/ScanRenderer.h"
#include "scoring/ScoringWindow.h"
#include "widgets/Memo.h"

namespace {

QTextStream out(stdout);
const bool quick = qEnvironmentVariableIntValue("VARDEX_BENCH_QUICK") == 1;   // once, small: still works?
const int rounds = quick ? 1 : 5;
const int longScan = quick ? 12 : 60;

// Sleeps until the next event, or ms at most, and handles it. processEvents(flags, ms) drops
// WaitForMoreEvents and returns at once when nothing is queued: a loop around it spins beside
// the render helper on the same cores.
void waitForEvents(int ms)
{
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(ms);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// A figure of a process's memory in kB from one of its /proc files, as MiB (0 when it is gone).
double procMiB(qint64 pid, const char *file, const QByteArray &field)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Resident memory of a process: every page it maps, shared ones whole.
double residentMiB(qint64 pid)
{
    return procMiB(pid, "status", "VmRSS:");
}

// Its proportional share: a page shared by n processes counts 1/n in each, so the sum over the
// processes counts the Qt libraries they share once.
double proportionalMiB(qint64 pid)
{
    return procMiB(pid, "smaps_rollup", "Pss:");
}

// A scanned-looking A4 document: each page a 300 dpi greyscale picture with handwriting-like
// strokes and paper noise, as a scanner writes it.
void writeScan(const QString &path, int pages)
{
    QPdfWriter writer(path);
    writer.setResolution(300);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    QRandomGenerator random(42);
    const QRect page = painter.viewport();
    for (int p = 0; p < pages; ++p) {
        QImage image(page.size() / 2, QImage::Format_Grayscale8);
        for (int y = 0; y < image.height(); ++y) {
            uchar *line = image.scanLine(y);
            for (int x = 0; x < image.width(); ++x)
                line[x] = uchar(232 + random.bounded(20));
        }
        QPainter ink(&image);
        ink.setPen(QPen(QColor(40, 40, 60), 3));
        for (int l = 0; l < 40; ++l) {
            const int y = 80 + l * 30;
            for (int x = 60; x < image.width() - 80; x += 18)
                ink.drawLine(x, y + int(random.bounded(12)), x + 14, y + int(random.bounded(12)));
        }
        ink.end();
        if (p > 0)
            writer.newPage();
        painter.drawImage(page, image);
    }
}

// The fetch alone, as the window's engine does it: libcurl in this process, into a file.
double fetchMs(const QString &url, const QString &path)
{
    QElapsedTimer t;
    t.start();
    FILE *f = std::fopen(QFile::encodeName(path).constData(), "wb");
    CURL *easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.toUtf8().constData());
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, f);
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    const CURLcode code = curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    std::fclose(f);
    if (code != CURLE_OK)
        qFatal("the peer's fetch failed: %s", curl_easy_strerror(code));
    return t.nsecsElapsed() / 1e6;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The rounds' least and greatest, beside a median: "(a–b)".
QString spread(const QList<double> &v)
{
    const auto [least, most] = std::minmax_element(v.cbegin(), v.cend());
    return QStringLiteral("(%1–%2)").arg(*least, 0, 'f', 0).arg(*most, 0, 'f', 0);
}

// From the row change to the first page painted, in the window.
double firstPage(ScoringWindow &form, int row)
{
    QElapsedTimer t;
    bool painted = false;
    auto c = QObject::connect(form.scanPane->view(), &ScanView::firstPagePainted, [&] { painted = true; });
    QTimer wake;   // sleeping between events, as the program's own loop does
    wake.start(5);
    t.start();
    form.works->setCurrentIndex(form.works->model()->index(row, 0));
    while (!painted && t.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(c);
    if (!painted)
        qFatal("the first page was never painted: %s (pane %d sheet %d)", qPrintable(form.scanPane->statusText()), form.scanPane->shownWork(), form.sheetWork());
    return t.nsecsElapsed() / 1e6;
}

// The first four works in the order on screen, learnt before their scans are set: the first two
// carry the 12-page scan (as two stored names), the fourth a third copy, not read ahead from the first.
QList<int> placeScans(Workstation &s)
{
    QList<int> ids;
    {
        ScoringWindow probe(&s.window);
        for (int r = 0; r < 4; ++r)
            ids << probe.works->query()->value(r, QStringLiteral("id")).toInt();
    }
    Fixture::exec(QStringLiteral("UPDATE `zet_untestedwork` SET `bodyFile`='bench_12.pdf' WHERE `id`=%1").arg(ids[0]));
    Fixture::exec(QStringLiteral("UPDATE `zet_untestedwork` SET `bodyFile`='bench_12b.pdf' WHERE `id`=%1").arg(ids[1]));
    Fixture::exec(QStringLiteral("UPDATE `zet_untestedwork` SET `bodyFile`='bench_12c.pdf' WHERE `id`=%1").arg(ids[3]));
    return ids;
}

// The first work at rest: its first page painted, the next one's sheet and scan both read ahead
// (the pane may hold that scan from before).
void firstAtRest(ScoringWindow &form, int next)
{
    if (form.works->currentIndex().row() != 0)   // else opened as the list took the focus
        firstPage(form, 0);
    QElapsedTimer wait;
    wait.start();
    const auto ahead = [&] { return form.sheetReadAhead() == next && form.scanPane->aheadWork() == next; };
    while ((!ahead() || !form.scanPane->view()->renderedSize(0).isValid()) && wait.elapsed() < 20000)
        waitForEvents(50);
    if (!ahead())
        qFatal("the next work was not read ahead");
}

int rowOf(ScoringWindow &form, int work)
{
    NamedQuery *q = form.works->query();
    for (int r = 0; r < q->recordCount(); ++r)
        if (q->value(r, "id").toInt() == work)
            return r;
    qFatal("work %d not listed", work);
    return -1;
}

// A sheet opened that was not read ahead, its previous one as large: from the row's click to the
// sheet built, laid out and painted, for sheets of 10 to 300 tasks (more is refused as damaged).
// Beside it a plain Qt program building as many tasks (a title, two captions, an editable list of
// 0..10, a text box) into a scroll area and painting it, dropping the previous one first.
int sheetOpening()
{
    Fixture::loadDemo();
    Workstation s;
    out << QStringLiteral("a sheet not read ahead, from the row's click to it painted (the previous sheet as large), median of %1 "
                          "alternating rounds (least–greatest), beside plain Qt widgets for as many tasks:\n").arg(rounds);
    for (const int tasks : {10, 30, 100, 300}) {
        Fixture::exec("DELETE FROM `zet_evaluationsystem` WHERE `id` >= 1000");
        QStringList values;
        for (int t = 5; t <= tasks; ++t)
            values << QStringLiteral("(%1, 2, 1, 10, 'Задание %2. Решите задачу')").arg(999 + t).arg(t);
        if (!values.isEmpty())
            Fixture::exec("INSERT INTO `zet_evaluationsystem` (`id`, `periodID`, `educationlListID`, `maxestimation`, `titletask`) VALUES "
                          + values.join(','));
        auto form = std::make_unique<ScoringWindow>(&s.window);
        form->resize(1280, 800);
        activate(form.get());
        // two works of the discipline, neither the other's next (the one read ahead)
        NamedQuery *q = form->works->query();
        QList<int> rows;
        for (int r = 0; r < q->recordCount(); ++r)
            if (q->value(r, "PrefixEncrypt").toString() == QLatin1String("MA9"))
                rows << r;
        int a = -1, b = -1;
        for (int i = 0; i < rows.size() && a < 0; ++i)
            for (int j = i + 1; j < rows.size(); ++j)
                if (rows[j] - rows[i] >= 2 && rows[j] + 1 < q->recordCount()) {
                    a = rows[i];
                    b = rows[j];
                    break;
                }
        if (a < 0)
            qFatal("no two works of the discipline apart in the list");
        const auto open = [&](int row) {
            const int work = q->value(row, "id").toInt();
            QTimer wake;   // waits sleep between events, as the program's own loop does
            wake.start(5);
            QElapsedTimer t;
            t.start();
            form->works->setCurrentIndex(form->works->model()->index(row, 0));
            while (form->sheetWork() != work && t.elapsed() < 60000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            form->repaint();   // laid out and painted, the sheet's half included
            const double ms = t.nsecsElapsed() / 1e6;
            if (form->sheetWork() != work)
                qFatal("the sheet of work %d did not open", work);
            QElapsedTimer settle;   // the read-ahead of the next work done before the next round
            settle.start();
            while (settle.elapsed() < 300)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            return ms;
        };
        open(a);
        QList<double> ours, peer;
        for (int round = 0; round < rounds; ++round) {
            ours << open(round % 2 ? a : b);
            // the peer, in the same window's place
            QScrollArea area;
            area.resize(420, 700);
            area.setWidgetResizable(true);
            area.show();
            for (int twice = 0; twice < 2; ++twice) {   // the second built over the first: that one dropped
                QElapsedTimer t;
                t.start();
                delete area.takeWidget();
                auto *sheet = new QWidget;
                auto *layout = new QVBoxLayout(sheet);
                for (int task = 1; task <= tasks; ++task) {
                    auto *title = new QLabel(QStringLiteral("Задание %1. Решите задачу").arg(task), sheet);
                    title->setWordWrap(true);
                    layout->addWidget(title);
                    layout->addWidget(new QLabel(QStringLiteral("Экспертная оценка:"), sheet));
                    auto *score = new QComboBox(sheet);
                    score->setEditable(true);
                    for (int i = 0; i <= 10; ++i)
                        score->addItem(QString::number(i));
                    layout->addWidget(score);
                    layout->addWidget(new QLabel(QStringLiteral("Краткий комментарий:"), sheet));
                    auto *memo = new QPlainTextEdit(sheet);
                    memo->setFixedHeight(90);
                    layout->addWidget(memo);
                }
                area.setWidget(sheet);
                area.repaint();
                if (twice == 1)
                    peer << t.nsecsElapsed() / 1e6;
            }
        }
        out << QStringLiteral("  %1 tasks: %2 ms %3; plain Qt %4 ms %5\n")
                   .arg(tasks)
                   .arg(median(ours), 0, 'f', 1)
                   .arg(spread(ours))
                   .arg(median(peer), 0, 'f', 1)
                   .arg(spread(peer));
        out.flush();
    }
    Fixture::exec("DELETE FROM `zet_evaluationsystem` WHERE `id` >= 1000");
    return 0;
}

// The checked copy of a scan with 20 marks (every kind, over all its pages) and a page of 8 tasks'
// scores, made by the helper as the scoring window has it made; beside it, the original's size and
// qpdf's command laying the same marks (drawn here the same way) over the same pages.
void checkedCopy(const QString &scan)
{
    QTemporaryDir dir;
    QList<ScanMark> marks;
    for (int i = 0; i < 20; ++i) {
        ScanMark m{ScanMark::Kind(i % 4), i % 12, {80.0 + 20 * i, 120.0 + 30 * i}, {}, {}};
        if (m.kind == ScanMark::Kind::Note)
            m.text = QStringLiteral("нет единиц измерения в ответе");
        if (m.kind == ScanMark::Kind::Pen)
            for (int j = 0; j < 30; ++j)
                m.line << QPointF(60.0 + 8 * j, 500.0 + 10 * std::sin(j / 3.0));
        marks << m;
    }
    QJsonArray lines{QJsonObject{{"text", "Математика 9 класс"}, {"bold", true}}, QJsonObject{{"text", "Код работы: MA9, 1001"}}};
    for (int t = 1; t <= 8; ++t) {
        lines.append(QJsonObject{{"text", QStringLiteral("Задание %1: 3 из 5").arg(t)}});
        lines.append(QJsonObject{{"text", QStringLiteral("    Нет обоснования перехода во второй строке решения")}});
    }
    lines.append(QJsonObject{{"text", "Итого: 24 из 40"}, {"bold", true}});
    const QString request = dir.filePath("request.json");
    QFile r(request);
    r.open(QIODevice::WriteOnly);
    r.write(QJsonDocument(QJsonObject{{"marks", QJsonDocument::fromJson(ScanMarks::toJson(marks)).array()}, {"lines", lines}}).toJson());
    r.close();
    const QString helper = ScanRenderer::helperPath(), copy = dir.filePath("copy.pdf");
    QList<double> ours, peer;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.start(helper, {QStringLiteral("--checked"), scan, request, copy});
        p.waitForFinished(60000);
        ours << t.nsecsElapsed() / 1e6;
        if (!p.readAllStandardOutput().startsWith("checked"))
            qFatal("the checked copy was not made");
    }
    // the peer: the marks drawn into an overlay here, then qpdf's command joining the two
    {
        QPdfDocument doc;
        doc.load(scan);
        QPdfWriter writer(dir.filePath("overlay.pdf"));
        writer.setResolution(72);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setPageSize(QPageSize(doc.pagePointSize(0), QPageSize::Point));
        QPainter painter(&writer);
        for (int i = 0; i < doc.pageCount(); ++i) {
            if (i > 0)
                writer.newPage();
            for (const ScanMark &m : marks)
                if (m.page == i)
                    MarkPainter::draw(painter, m, doc.pagePointSize(i));
        }
    }
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.start(QStringLiteral("qpdf"), {scan, QStringLiteral("--overlay"), dir.filePath("overlay.pdf"), QStringLiteral("--"),
                                         dir.filePath("peer.pdf")});
        p.waitForFinished(60000);
        peer << t.nsecsElapsed() / 1e6;
    }
    const qint64 original = QFileInfo(scan).size(), made = QFileInfo(copy).size();
    const double ms = median(ours);
    out << QStringLiteral("checked copy of the 12-page 300 dpi scan with 20 marks and a score page, median of %1:\n").arg(rounds);
    out << QStringLiteral("  made in %1 ms (target 300 ms: %2; peer: qpdf --overlay of the same marks alone %3 ms)\n")
               .arg(ms, 0, 'f', 1).arg(ms <= 300 ? QStringLiteral("met") : QStringLiteral("NOT met")).arg(median(peer), 0, 'f', 1);
    out << QStringLiteral("  size %1 KiB against the original's %2 KiB: +%3 KiB (target +64 KiB: %4; qpdf's overlay copy %5 KiB)\n")
               .arg(made / 1024).arg(original / 1024).arg((made - original) / 1024)
               .arg(made - original <= 64 * 1024 ? QStringLiteral("met") : QStringLiteral("NOT met"))
               .arg(QFileInfo(dir.filePath("peer.pdf")).size() / 1024);
}

} // namespace


// Run as a process of its own ("scan_bench memory"), so that nothing of the other measures
// counts: the scoring window at rest with a 12-page scan shown and the next work read ahead;
// prints its resident memory and its helpers'.
int restingMemory()
{
    Fixture::loadDemo();
    Fixture::exec("UPDATE `zet_untestedwork` SET `bodyFile`='bench_12.pdf' WHERE `id`=1");
    Workstation s;
    ScoringWindow form(&s.window);
    form.resize(1280, 800);
    activate(&form);
    NamedQuery *list = form.works->query();
    const int row = rowOf(form, 1);
    const int next = list->value(row + 1, QStringLiteral("id")).toInt();
    Fixture::exec(QStringLiteral("UPDATE `zet_untestedwork` SET `bodyFile`='bench_12b.pdf' WHERE `id`=%1").arg(next));
    firstPage(form, row);
    QElapsedTimer t;
    t.start();
    while (form.scanPane->aheadWork() != next && t.elapsed() < 20000)
        waitForEvents(50);
    if (form.scanPane->aheadWork() != next)
        qFatal("the next work was not read ahead");
    for (t.start(); t.elapsed() < 1000;)   // at rest
        waitForEvents(50);
    const qint64 self = QCoreApplication::applicationPid();
    double helpers = 0, helpersPss = 0;
    int count = 0;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (pid.toLongLong() <= 0 || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();   // pid (comm) state ppid ...
        const QList<QByteArray> after = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1 && after[1].toLongLong() == self && line.contains("(vardex-scan)")) {
            helpers += residentMiB(pid.toLongLong());
            helpersPss += proportionalMiB(pid.toLongLong());
            ++count;
        }
    }
    const double window = residentMiB(self), total = window + helpers;
    const double windowPss = proportionalMiB(self), totalPss = windowPss + helpersPss;
    out << QStringLiteral("memory at rest, the scoring window with a 12-page scan shown and the next work read ahead, "
                          "%1 helper process(es): proportional (PSS, pages shared between them counted once) %2 MiB in all "
                          "(the window %3, the helpers %4; target 80 MiB: %5); resident (RSS, shared pages in each) %6 MiB "
                          "(the window %7, the helpers %8)\n")
               .arg(count).arg(totalPss, 0, 'f', 1).arg(windowPss, 0, 'f', 1).arg(helpersPss, 0, 'f', 1)
               .arg(totalPss <= 80 ? QStringLiteral("met") : QStringLiteral("NOT met"))
               .arg(total, 0, 'f', 1).arg(window, 0, 'f', 1).arg(helpers, 0, 'f', 1);
    out.flush();
    return 0;
}

// Run as a process of its own ("scan_bench rowchange") with the environment pointing the database
// and the file server at delaying links: from the first work at rest to a work not read ahead, its
// scan fetched anew, until its first page is painted; beside it, libcurl fetching the same file
// over the same link and QtPdf loading and rendering that page alone.
int rowChangeOverLinks(const QString &label)
{
    Fixture::loadDemo();
    QDir(ScanSource::cacheFolder()).removeRecursively();
    Workstation s;
    const QList<int> ids = placeScans(s);
    ScoringWindow form(&s.window);
    form.resize(1280, 800);
    activate(&form);
    QTemporaryDir tmp;
    QList<double> changes, peers;
    for (int round = 0; round < rounds; ++round) {
        firstAtRest(form, ids[1]);
        QFile::remove(ScanSource::cachePath(QStringLiteral("bench_12c.pdf")));   // fetched anew
        changes << firstPage(form, 3);
        const QString copy = tmp.filePath(QStringLiteral("peer.pdf"));
        const double fetch = fetchMs(documentAddress(QStringLiteral("untestedwork"), QStringLiteral("bench_12c.pdf")), copy);
        QElapsedTimer t;
        t.start();
        QPdfDocument doc;
        doc.load(copy);
        doc.render(0, form.scanPane->view()->pageRect(0).size());
        peers << fetch + t.nsecsElapsed() / 1e6;
    }
    const double change = median(changes), peer = median(peers);
    out << QStringLiteral("    %1: row change to a work not read ahead, first page painted %2 ms %5 against libcurl's fetch over the same "
                          "link and QtPdf's render alone %3 ms %6 (target + 20 ms: %4)\n")
               .arg(label).arg(change, 0, 'f', 1).arg(peer, 0, 'f', 1).arg(change <= peer + 20 ? QStringLiteral("met") : QStringLiteral("NOT met"))
               .arg(spread(changes), spread(peers));
    out.flush();
    return 0;
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "memory") == 0)
        return restingMemory();
    if (argc > 1 && qstrcmp(argv[1], "sheet") == 0)
        return sheetOpening();
    if (argc > 2 && qstrcmp(argv[1], "rowchange") == 0)
        return rowChangeOverLinks(QString::fromLocal8Bit(argv[2]));
    Fixture::loadDemo();
    const QString server = Fixture::filesRoot() + QStringLiteral("/untestedwork/");
    writeScan(server + QStringLiteral("bench_12.pdf"), 12);
    writeScan(server + QStringLiteral("bench_60.pdf"), longScan);
    out << QStringLiteral("scans: 12 pages %1 MiB, %3 pages %2 MiB\n")
               .arg(QFileInfo(server + "bench_12.pdf").size() / 1048576.0, 0, 'f', 1)
               .arg(QFileInfo(server + "bench_60.pdf").size() / 1048576.0, 0, 'f', 1).arg(longScan);
    // works 1 and 2 carry the 12-page scan (as two stored names), work 3 the 60-page one
    QFile::copy(server + "bench_12.pdf", server + "bench_12b.pdf");
    QFile::copy(server + "bench_12.pdf", server + "bench_12c.pdf");
    {   // the window at rest, in a process of its own
        QProcess memory;
        memory.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        memory.start(QCoreApplication::applicationFilePath(), {QStringLiteral("memory")});
        memory.waitForFinished(120000);
        out << memory.readAllStandardOutput();
        out.flush();
    }
    Fixture::exec("UPDATE `zet_untestedwork` SET `bodyFile`='bench_12.pdf' WHERE `id`=1");
    Fixture::exec("UPDATE `zet_untestedwork` SET `bodyFile`='bench_12b.pdf' WHERE `id`=2");
    Fixture::exec("UPDATE `zet_untestedwork` SET `bodyFile`='bench_60.pdf' WHERE `id`=3");

    Workstation s;
    auto window = std::make_unique<ScoringWindow>(&s.window);   // gone before the next-work rounds
    ScoringWindow &form = *window;
    form.resize(1280, 800);
    activate(&form);
    const int row1 = rowOf(form, 1), row2 = rowOf(form, 2), row3 = rowOf(form, 3), other = rowOf(form, 4);

    QList<double> fetched, local, curl, bare;
    QTemporaryDir tmp;
    const QString localFolder = SavedWorks::downloadFolder(QStringLiteral("Математика 9 класс"));
    for (int round = 0; round < rounds; ++round) {
        // fetched: an empty cache, no saved copy
        QDir(ScanSource::cacheFolder()).removeRecursively();
        QDir(localFolder).removeRecursively();
        form.works->setCurrentIndex(form.works->model()->index(other, 0));
        fetched << firstPage(form, round % 2 ? row1 : row2);
        // the download window's saved copy
        QDir().mkpath(localFolder);
        QFile::copy(server + "bench_12.pdf", localFolder + "/saved.pdf");
        SavedWorks::record(localFolder, QStringLiteral("saved.pdf"), QStringLiteral("bench_12.pdf"));
        form.works->setCurrentIndex(form.works->model()->index(other, 0));
        local << firstPage(form, row1);
        if (form.scanPane->source() != ScanPane::Source::Local)
            qFatal("the saved copy was not used");
        // the peers: libcurl fetching the bytes in this process, QtPdf alone for the page
        curl << fetchMs(documentAddress(QStringLiteral("untestedwork"), QStringLiteral("bench_12.pdf")), tmp.filePath(QStringLiteral("c.pdf")));
        QElapsedTimer t;
        t.start();
        QPdfDocument doc;
        doc.load(localFolder + "/saved.pdf");
        const QRect r = form.scanPane->view()->pageRect(0);
        doc.render(0, r.size());
        bare << t.nsecsElapsed() / 1e6;
    }
    const double f = median(fetched), l = median(local), cu = median(curl), b = median(bare);
    out << QStringLiteral("first page painted after a row change, 12-page 300 dpi scan, median of %1:\n").arg(rounds);
    out << QStringLiteral("  fetched from the file server: %1 ms (peer: libcurl fetch %2 ms + QtPdf load and render %3 ms = %4 ms)\n")
               .arg(f, 0, 'f', 1).arg(cu, 0, 'f', 1).arg(b, 0, 'f', 1).arg(cu + b, 0, 'f', 1);
    out << QStringLiteral("  saved copy on disk:           %1 ms (peer: QtPdf load and render %2 ms)\n").arg(l, 0, 'f', 1).arg(b, 0, 'f', 1);

    // The cost of rendering in the helper process: open and first page at the window's size,
    // through the renderer (its helper already running, as the window's is), against QtPdf doing
    // the same in this process.
    {
        const QSize size = form.scanPane->view()->pageRect(0).size();
        const QString file = localFolder + QStringLiteral("/saved.pdf");
        ScanRenderer renderer;
        QList<double> helper, inProcess, dense;
        const auto openAndRender = [&](QSize pixels) {
            bool done = false;
            QObject::connect(&renderer, &ScanRenderer::opened, &renderer, [&] { renderer.render(0, pixels, 0); },
                             Qt::SingleShotConnection);
            QObject::connect(&renderer, &ScanRenderer::rendered, &renderer, [&] { done = true; }, Qt::SingleShotConnection);
            QElapsedTimer t;
            t.start();
            renderer.open(file);
            while (!done && t.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            return t.nsecsElapsed() / 1e6;
        };
        for (int round = 0; round < (quick ? 1 : 9); ++round) {
            helper << openAndRender(size);
            dense << openAndRender(size * 2);   // the same page on a screen at scale 2
            QElapsedTimer t;
            t.start();
            QPdfDocument doc;
            doc.load(file);
            doc.render(0, size);
            inProcess << t.nsecsElapsed() / 1e6;
        }
        out << QStringLiteral("open and first page (%1x%2 px), median of %6: helper process %3 ms, in this process %4 ms (%5x)\n")
                   .arg(size.width()).arg(size.height())
                   .arg(median(helper), 0, 'f', 1).arg(median(inProcess), 0, 'f', 1)
                   .arg(median(helper) / median(inProcess), 0, 'f', 2).arg(quick ? 1 : 9);
        out << QStringLiteral("the same at scale 2 (%1x%2 px): %3 ms, %4x the scale-1 time (target 1.3x: %5)\n")
                   .arg(size.width() * 2).arg(size.height() * 2).arg(median(dense), 0, 'f', 1)
                   .arg(median(dense) / median(helper), 0, 'f', 2)
                   .arg(median(dense) <= 1.3 * median(helper) ? QStringLiteral("met") : QStringLiteral("NOT met"));
    }

    // 60 pages, scrolled end to end at the window's size
    const double before = residentMiB(QCoreApplication::applicationPid());
    firstPage(form, row3);
    ScanView *view = form.scanPane->view();
    qint64 every = 0;
    for (int p = 0; p < view->pageCount(); ++p)
        every += qint64(view->pageRect(p).width()) * view->pageRect(p).height() * 4;
    qint64 peakCache = 0;
    QElapsedTimer t;
    t.start();
    while (view->verticalScrollBar()->value() < view->verticalScrollBar()->maximum()) {
        view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        // each screenful painted once its pages have come from the helper
        QElapsedTimer wait;
        wait.start();
        const qint64 had = view->cachedBytes();
        view->viewport()->repaint();
        while (wait.elapsed() < 300 && view->cachedBytes() == had)
            waitForEvents(20);
        view->viewport()->repaint();
        peakCache = std::max(peakCache, view->cachedBytes());
    }
    const double scrolled = t.elapsed() / 1000.0;
    const double after = residentMiB(QCoreApplication::applicationPid());
    double helperPeak = 0;
    {
        QFile f(QStringLiteral("/proc/%1/status").arg(form.scanPane->renderer()->helperPid()));
        f.open(QIODevice::ReadOnly);
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                helperPeak = line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    out << QStringLiteral("%7-page scan scrolled end to end in %1 s: rendered pages kept at most %2 MiB "
                          "(every page at that size: %3 MiB); resident memory %4 MiB before, %5 MiB after; "
                          "the helper's peak %6 MiB\n")
               .arg(scrolled, 0, 'f', 1).arg(peakCache / 1048576.0, 0, 'f', 1).arg(every / 1048576.0, 0, 'f', 1)
               .arg(before, 0, 'f', 0).arg(after, 0, 'f', 0).arg(helperPeak, 0, 'f', 0).arg(longScan);
    window.reset();

    // The next work after a save: from the message's close ("Данные сохранены", Enter) to the
    // next work's first page painted. Both works carry a 12-page scan from the file server, the
    // cache empty. In alternating rounds the expert has been on the first work long enough for
    // the next to be read ahead, or saves 100 ms after choosing it (the read-ahead under way).
    {
        QList<double> next[2];
        for (int round = 0; round < 2 * rounds; ++round) {
            const bool early = round % 2;
            Fixture::loadDemo();
            QDir(ScanSource::cacheFolder()).removeRecursively();
            QDir(localFolder).removeRecursively();
            ScoringWindow scoring(&s.window);
            scoring.resize(1280, 800);
            activate(&scoring);
            NamedQuery *list = scoring.works->query();
            const int first = list->value(0, QStringLiteral("id")).toInt(), second = list->value(1, QStringLiteral("id")).toInt();
            Fixture::exec(QStringLiteral("UPDATE `zet_untestedwork` SET `bodyFile`='bench_12.pdf' WHERE `id`=%1").arg(first));
            Fixture::exec(QStringLiteral("UPDATE `zet_untestedwork` SET `bodyFile`='bench_12b.pdf' WHERE `id`=%1").arg(second));
            const double opened = firstPage(scoring, 0);
            QElapsedTimer wait;
            wait.start();
            const auto ahead = [&] { return scoring.sheetReadAhead() == second && scoring.scanPane->aheadWork() == second; };
            if (early) {
                while (wait.elapsed() + opened < 100)
                    waitForEvents(5);
            } else {
                while (!ahead() && wait.elapsed() < 20000)
                    waitForEvents(50);
                if (!ahead())
                    qFatal("the next work was not read ahead");
            }
            // every task at its maximum: no comment needed
            for (QComboBox *box : scoring.sheetArea->widget()->findChildren<QComboBox *>())
                box->setEditText(box->itemText(box->count() - 1));
            QElapsedTimer t;
            bool painted = false;
            auto c = QObject::connect(scoring.scanPane->view(), &ScanView::firstPagePainted, [&] { painted = true; });
            s.platform.onInformation = [&] { t.start(); };
            scoring.saveButton->click();
            while (!painted && t.elapsed() < 20000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            next[early] << t.nsecsElapsed() / 1e6;
            QObject::disconnect(c);
            s.platform.onInformation = nullptr;
            if (scoring.sheetWork() != second || !painted)
                qFatal("the next work did not open with its scan");
        }
        const double n = median(next[0]), e = median(next[1]);
        out << QStringLiteral("next work after a save: message closed to its first page painted, median of %4 each:\n"
                              "  read ahead: %1 ms (target 20 ms: %2; peer: QtPdf load and render of that page alone %3 ms)\n")
                   .arg(n, 0, 'f', 1).arg(n <= 20 ? QStringLiteral("met") : QStringLiteral("NOT met")).arg(b, 0, 'f', 1).arg(rounds);
        out << QStringLiteral("  saved 100 ms after choosing the work: %1 ms (target 2 × %2 ms: %3)\n")
                   .arg(e, 0, 'f', 1).arg(b, 0, 'f', 1).arg(e <= 2 * b ? QStringLiteral("met") : QStringLiteral("NOT met"));
    }

    // Ctrl+Down to the next work's scan painted, the next work read ahead: on the whole sheet, and
    // grading one task alone ("По заданию", Ctrl+T), where the next work is the discipline's next
    // and its scan opens at the page the task was found on the work before: the first page; the
    // third, as on the works before that (read ahead at that page); the third, the page turned on
    // this work only (read ahead at the first). The works carry the same 12-page scan; alternating
    // rounds.
    {
        const QStringList kinds{QStringLiteral("whole sheet"), QStringLiteral("one task alone, found on page 1"),
                                QStringLiteral("one task alone, found on page 3 of the works before"),
                                QStringLiteral("one task alone, page 3 turned to on this work only")};
        QList<QList<double>> down(kinds.size());
        for (int round = 0; round < kinds.size() * rounds; ++round) {
            const int kind = int(round % kinds.size());
            Fixture::loadDemo();
            QDir(ScanSource::cacheFolder()).removeRecursively();
            QDir(localFolder).removeRecursively();
            ScoringWindow scoring(&s.window);
            scoring.resize(1280, 800);
            activate(&scoring);
            // the works in turn: the list's on the whole sheet, the first one's discipline's alone
            NamedQuery *list = scoring.works->query();
            QList<int> works{list->value(0, QStringLiteral("id")).toInt()};
            for (int r = 1; r < list->recordCount() && works.size() < 3; ++r)
                if (kind == 0 || list->value(r, QStringLiteral("PrefixEncrypt")) == list->value(0, QStringLiteral("PrefixEncrypt")))
                    works << list->value(r, QStringLiteral("id")).toInt();
            for (int i = 0; i < works.size(); ++i)
                Fixture::exec(QStringLiteral("UPDATE `zet_untestedwork` SET `bodyFile`='%1' WHERE `id`=%2")
                                  .arg(QStringList{"bench_12.pdf", "bench_12b.pdf", "bench_12c.pdf"}[i]).arg(works[i]));
            ScanView *view = scoring.scanPane->view();
            const auto atRest = [&](int next, int page) {   // this work's page painted, the next read ahead
                QElapsedTimer wait;
                wait.start();
                while (!(scoring.sheetReadAhead() == next && scoring.scanPane->aheadWork() == next
                         && view->renderedSize(page).isValid()) && wait.elapsed() < 20000)
                    waitForEvents(50);
                if (wait.elapsed() >= 20000)
                    qFatal("the next work was not read ahead");
            };
            firstPage(scoring, 0);
            scoring.sheet->focusFirst();   // the keys are the window's while the focus is in it
            if (kind > 0)
                QTest::keyClick(&scoring, Qt::Key_T, Qt::ControlModifier);
            const int page = kind >= 2 ? 2 : 0;
            if (page > 0)
                view->verticalScrollBar()->setValue(view->pageRect(page).top());
            atRest(works[1], page);
            if (kind == 2) {   // on to the second work: the task on its third page too
                QTest::keyClick(&scoring, Qt::Key_Down, Qt::ControlModifier);
                atRest(works[2], page);
            }
            const int next = works[kind == 2 ? 2 : 1];
            QElapsedTimer t;
            bool painted = false;
            auto c = QObject::connect(view, &ScanView::firstPagePainted, [&] { painted = true; });
            QTimer wake;   // sleeping between events, as the program's own loop does
            wake.start(5);
            t.start();
            QTest::keyClick(&scoring, Qt::Key_Down, Qt::ControlModifier);
            while (!painted && t.elapsed() < 20000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            down[kind] << t.nsecsElapsed() / 1e6;
            QObject::disconnect(c);
            if (scoring.sheetWork() != next || !painted || view->currentPage() != page)
                qFatal("Ctrl+Down did not open the next work with its scan where it was wanted (%s: work %d of %d, painted %d, page %d)",
                       qPrintable(kinds[kind]), scoring.sheetWork(), next, int(painted), view->currentPage());
        }
        out << QStringLiteral("Ctrl+Down to the next work's scan painted, read ahead, median of %1 alternating rounds each:\n").arg(rounds);
        for (int i = 0; i < kinds.size(); ++i)
            out << QStringLiteral("  %1: %2 ms %3\n").arg(kinds[i]).arg(median(down[i]), 0, 'f', 1).arg(spread(down[i]));
    }

    // The same over a delaying link to the database (as between a school and its centre), in
    // alternating rounds beside no delay: the clock starts at the expert's Ctrl+S, not after the
    // save. Also how long the window's event loop was held at most meanwhile (a 5 ms timer's
    // longest gap).
    // VARDEX_BENCH_LINKS: "round trip ms:database proxy's port:file server proxy's port" of each
    // delaying link, space-separated
    struct Link {
        double rtt = 0;
        int dbPort = 0, filesPort = 0;
    };
    QList<Link> links{{}};   // the first: no delay
    for (const QString &link : qEnvironmentVariable("VARDEX_BENCH_LINKS").split(QLatin1Char(' '), Qt::SkipEmptyParts))
        links.append({link.section(QLatin1Char(':'), 0, 0).toDouble(), link.section(QLatin1Char(':'), 1, 1).toInt(),
                      link.section(QLatin1Char(':'), 2, 2).toInt()});
    if (links.size() > 1) {
        const qsizetype kinds = links.size();
        QList<QList<double>> saved(kinds), painted(kinds), held(kinds), opened(kinds);
        s.data.session.expertId = 0;
        for (int round = 0; round < kinds * rounds; ++round) {
            const int overLink = int(round % kinds);
            Config config = Config::get();
            if (overLink)
                config.dbPort = links[overLink].dbPort;
            Fixture::loadDemo();
            QDir(ScanSource::cacheFolder()).removeRecursively();
            QDir(localFolder).removeRecursively();
            Workstation link(config, 1);
            const QList<int> ids = placeScans(link);
            const int second = ids[1];
            ScoringWindow scoring(&link.window);
            scoring.resize(1280, 800);
            activate(&scoring);
            // from the first work at rest (its scan shown, the next read ahead) to a work not read
            // ahead: its scan's address over the link, the scan itself from the file server
            firstAtRest(scoring, second);
            opened[overLink] << firstPage(scoring, 3);
            firstAtRest(scoring, second);
            for (QComboBox *box : scoring.sheetArea->widget()->findChildren<QComboBox *>())
                box->setEditText(box->itemText(box->count() - 1));
            scoring.saveButton->setFocus();
            QElapsedTimer t, tick;
            double savedAt = -1, longest = 0;
            bool shown = false;
            auto c = QObject::connect(scoring.scanPane->view(), &ScanView::firstPagePainted, [&] { shown = true; });
            link.platform.onInformation = [&] { savedAt = t.nsecsElapsed() / 1e6; };
            QTimer ticker;
            QObject::connect(&ticker, &QTimer::timeout, [&] {
                longest = std::max(longest, tick.nsecsElapsed() / 1e6);
                tick.restart();
            });
            ticker.start(5);
            t.start();
            tick.start();
            QTest::keyClick(&scoring, Qt::Key_S, Qt::ControlModifier);
            longest = std::max(longest, tick.nsecsElapsed() / 1e6);   // the key's own handling
            tick.restart();
            while (!shown && t.elapsed() < 20000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            const double paintedAt = t.nsecsElapsed() / 1e6;
            ticker.stop();
            QObject::disconnect(c);
            if (scoring.sheetWork() != second || !shown || savedAt < 0)
                qFatal("the next work did not open with its scan after Ctrl+S");
            saved[overLink] << savedAt;
            painted[overLink] << paintedAt;
            held[overLink] << longest;
        }
        out << QStringLiteral("Ctrl+S to the next work's first page painted, read-ahead finished, median of %1 alternating rounds each:\n").arg(rounds);
        const auto met = [](bool yes) { return yes ? QStringLiteral("met") : QStringLiteral("NOT met"); };
        for (int i = 0; i < kinds; ++i) {
            const double rtt = links[i].rtt;
            out << QStringLiteral("  %1: \"Данные сохранены\" at %2 ms, next page painted at %3 ms %6, event loop held at most %4 ms (target 50 ms: %5)\n")
                       .arg(i ? QStringLiteral("over a link of %1 ms round trip (%2 ms each way)").arg(rtt).arg(rtt / 2) : QStringLiteral("no delay"))
                       .arg(median(saved[i]), 0, 'f', 1).arg(median(painted[i]), 0, 'f', 1).arg(median(held[i]), 0, 'f', 1)
                       .arg(met(median(held[i]) <= 50), spread(painted[i]));
            if (i == 0)
                continue;
            const double added = median(painted[i]) - median(painted[0]);
            // a save is one round trip: the link adds that and little more
            const double target = rtt + 10;
            out << QStringLiteral("    the link adds %1 ms to the page (target one round trip + 10 ms = %2 ms: %3)\n")
                       .arg(added, 0, 'f', 1)
                       .arg(target, 0, 'f', 0)
                       .arg(met(added <= target));
            const double opening = median(opened[i]) - median(opened[0]);
            out << QStringLiteral("    row change to a work not read ahead, first page painted (scan fetched from the file server, not over the link): "
                                  "%1 ms %6 against %2 ms %7 with no delay: the link adds %3 ms (target: a round trip + 20 ms = %4 ms: %5)\n")
                       .arg(median(opened[i]), 0, 'f', 1).arg(median(opened[0]), 0, 'f', 1).arg(opening, 0, 'f', 1).arg(rtt + 20, 0, 'f', 0)
                       .arg(met(opening <= rtt + 20), spread(opened[i]), spread(opened[0]));
            // the file server over the link as well: in a process of its own, whose settings say so
            QProcess overLinks;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("VARDEX_DB_PORT"), QString::number(links[i].dbPort));
            env.insert(QStringLiteral("VARDEX_FILES_URL"), QStringLiteral("http://127.0.0.1:%1/").arg(links[i].filesPort));
            overLinks.setProcessEnvironment(env);
            overLinks.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            overLinks.start(QCoreApplication::applicationFilePath(), {QStringLiteral("rowchange"), QStringLiteral("database and file server over the link")});
            overLinks.waitForFinished(300000);
            out << overLinks.readAllStandardOutput();
        }
    }

    checkedCopy(server + QStringLiteral("bench_12.pdf"));

    out.flush();
    for (const char *name : {"bench_12.pdf", "bench_12b.pdf", "bench_12c.pdf", "bench_60.pdf"})
        QFile::remove(server + QString::fromLatin1(name));
    QDir(localFolder).removeRecursively();
    return 0;
}
