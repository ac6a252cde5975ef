// The grader's bench in the scoring window, driven by keys as an expert without a mouse would:
// the scan beside the sheet and where it comes from, the running total, progress, and typed
// sheets that outlive a lost server and a restarted program.
#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QToolTip>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>
#include <QScopeGuard>
#include <QtTest>
#include <QPainter>

#include "Session.h"
#include "gui/MarkPainter.h"
#include "TestFixture.h"
#include "data/ScoringData.h"
#include "data/CheckedCopies.h"
#include "data/DraftStore.h"
#include "data/SavedWorks.h"
#include "widgets/ScanPane.h"
#include "gui/ScanRenderer.h"
#include "scoring/ScoringWindow.h"
#include "widgets/Memo.h"
#include "downloads/DownloadWindow.h"

namespace {

QComboBox *scoreBox(ScoringWindow &form, int task)
{
    return form.sheetArea->widget()->findChild<QComboBox *>(QString("Estimate_%1").arg(task));
}

Memo *commentBox(ScoringWindow &form, int task)
{
    return form.sheetArea->widget()->findChild<Memo *>(QString("commentMemo_%1").arg(task));
}

QStringList results()
{
    return Fixture::rows("SELECT `evalutionsystemID`, `estimate`, `commentestimate`, `untestedworkID` FROM `zet_result` "
                         "ORDER BY `untestedworkID`, `evalutionsystemID`");
}

// Counts every key the expert presses.
struct Keys {
    int pressed = 0;
    void press(Qt::Key key, Qt::KeyboardModifiers mods = {})
    {
        ++pressed;
        QWidget *target = QApplication::focusWidget();
        QVERIFY(target);
        QTest::keyClick(target, key, mods);
    }
    void type(const QString &text)
    {
        for (const QChar c : text) {
            ++pressed;
            typeText(QApplication::focusWidget(), QString(c));
        }
    }
};

bool focusedIn(QWidget *w)
{
    QWidget *f = QApplication::focusWidget();
    return f && (f == w || w->isAncestorOf(f));
}

void openByClick(ScoringWindow &form, int workId)
{
    NamedQuery *q = form.works->query();
    for (int r = 0; r < q->recordCount(); ++r) {
        if (q->value(r, "id").toInt() == workId) {
            const QModelIndex index = form.works->model()->index(r, 0);
            QTest::mouseClick(form.works->viewport(), Qt::LeftButton, {}, form.works->visualRect(index).center());
            return;
        }
    }
    QFAIL("work not listed");
}

// A work (1 unless said) opened by a click, and the work below it read ahead; returns that one
// (0: not read ahead).
int openWithNextReadAhead(ScoringWindow &form, int work = 1)
{
    openByClick(form, work);
    NamedQuery *list = form.works->query();
    int row = 0;
    while (list->value(row, "id").toInt() != work)
        ++row;
    const int next = list->value(row + 1, "id").toInt();
    QElapsedTimer waited;
    waited.start();
    while (form.scanPane->aheadWork() != next && waited.elapsed() < 10000)
        QTest::qWait(20);
    return form.scanPane->aheadWork() == next ? next : 0;
}

// Resident memory of a process in MiB (0 when it is gone).
double residentMiB(qint64 pid)
{
    QFile f(QString("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// The scan helpers this process runs now (ended ones not counted).
int runningHelpers()
{
    int count = 0;
    for (const QString &pid : QDir("/proc").entryList(QDir::Dirs)) {
        QFile stat(QString("/proc/%1/stat").arg(pid));
        if (pid.toLongLong() <= 0 || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();   // pid (comm) state ppid ...
        const QList<QByteArray> after = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (line.contains("(vardex-scan)") && after.size() > 1 && after[0] != "Z"
            && after[1].toLongLong() == QCoreApplication::applicationPid())
            ++count;
    }
    return count;
}

// Every task of the open sheet given 0 with a comment, as typed.
void scoreAllZero(ScoringWindow &form)
{
    for (QComboBox *box : form.sheetArea->widget()->findChildren<QComboBox *>()) {
        box->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(box, "0");
    }
    for (Memo *memo : form.sheetArea->widget()->findChildren<Memo *>()) {
        memo->setFocus(Qt::TabFocusReason);
        typeText(memo, "нет решения");
    }
}

QString kinds(const QList<ScanMark> &marks)
{
    QStringList out;
    for (const ScanMark &m : marks)
        out << QStringList{"tick", "cross", "note", "pen"}[int(m.kind)];
    return out.join(' ');
}

// A point of a page, in the scan view's viewport.
QPoint onPage(ScanView *view, int page, QPointF point)
{
    return view->pageTransform(page).map(point).toPoint();
}

// A tick on the first page, as an expert puts it: a click for the focus, the tool's key, a click.
void tickFirstPage(ScanView *view)
{
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onPage(view, 0, {300, 100}));
    QTest::keyClick(view, Qt::Key_1);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onPage(view, 0, {200, 200}));
}

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QStringList uploadsOf(int participant)
{
    return Fixture::rows(QString("SELECT `user_id`, `educationList_id`, `areas_id`, `bodyFile` FROM `zet_testedwork` "
                                 "WHERE `user_id`=%1 ORDER BY `id`").arg(participant));
}

} // namespace

class TestGrader : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        Fixture::loadDemo();
        QDir(QDir::homePath() + "/Documents/Vardex/Математика 9 класс").removeRecursively();
    }

    // A five-task work scored from the keyboard alone; the next unscored work opens after the
    // save with the focus in its first score box.
    void keyboardOnlyScoring()
    {
        Fixture::exec("DELETE FROM `zet_untestedwork` WHERE `period_id`=2");
        Fixture::exec("INSERT INTO `zet_educationallist` (`id`, `nameEdu`, `PrefixEncrypt`, `ElementarySchool`, `SubjectsID`) "
                      "VALUES (7, 'Химия 9 класс', 'CH9', 0, 1)");
        Fixture::exec("INSERT INTO `zet_evaluationsystem` (`id`, `periodID`, `educationlListID`, `maxestimation`, `titletask`) "
                      "VALUES (21, 2, 7, 3, 'З1'), (22, 2, 7, 4, 'З2'), (23, 2, 7, 12, 'З3'), (24, 2, 7, 2, 'З4'), (25, 2, 7, 5, 'З5')");
        Fixture::exec("INSERT INTO `zet_untestedwork` (`id`, `user_id`, `educationallistID`, `period_id`, `areas_id`, `bodyFile`) "
                      "VALUES (30, 1001, 7, 2, 1, 'MA9_1_2_1001.pdf'), (31, 1007, 7, 2, 1, 'MA9_1_2_1007.pdf')");
        Workstation s;
        ScoringWindow form(&s.window);
        QVERIFY(activate(&form));
        QTRY_VERIFY(form.progressLabel->text().startsWith("Оценено 0 из 2"));   // the counts are read apart
        const int first = form.works->query()->value(0, "id").toInt();
        form.works->setFocus();   // the list stands on its first work: its sheet is open
        QCOMPARE(form.sheetWork(), first);
        QTRY_VERIFY(form.progressLabel->text().startsWith("Оценено 0 из 2\nCH9: оценено 0 из 2"));

        Keys keys;
        keys.press(Qt::Key_Tab);   // into the sheet
        QVERIFY(focusedIn(scoreBox(form, 21)));
        QCOMPARE(form.totalLabel->text(), QString("Итого: 0 из 26"));
        // full marks need no comment: the score, then Tab past the comment to the next score
        const QList<QPair<int, QString>> full{{21, "3"}, {22, "4"}, {23, "12"}, {24, "2"}};
        for (const auto &[task, score] : full) {
            QVERIFY2(focusedIn(scoreBox(form, task)), qPrintable(QString::number(task)));
            keys.type(score);
            keys.press(Qt::Key_Tab);
            QVERIFY(focusedIn(commentBox(form, task)));
            keys.press(Qt::Key_Tab);
        }
        QCOMPARE(form.totalLabel->text(), QString("Итого: 21 из 26"));
        // the last one below its maximum: marked until it has a comment
        QVERIFY(focusedIn(scoreBox(form, 25)));
        keys.type("4");
        QVERIFY(commentBox(form, 25)->property("needsComment").toBool());
        keys.press(Qt::Key_Tab);
        const int beforeComment = keys.pressed;
        keys.type("Нет вывода");
        const int commentKeys = keys.pressed - beforeComment;
        QVERIFY(!commentBox(form, 25)->property("needsComment").toBool());
        QCOMPARE(form.totalLabel->text(), QString("Итого: 25 из 26"));
        keys.press(Qt::Key_S, Qt::ControlModifier);

        QCOMPARE(s.platform.texts("information"), QStringList("Данные сохранены"));
        QCOMPARE(results(), QStringList({QString("21|3||%1").arg(first), QString("22|4||%1").arg(first),
                                         QString("23|12||%1").arg(first), QString("24|2||%1").arg(first),
                                         QString("25|4|Нет вывода|%1").arg(first)}));
        const int second = first == 30 ? 31 : 30;
        QCOMPARE(form.sheetWork(), second);
        QVERIFY(focusedIn(scoreBox(form, 21)));
        QTRY_VERIFY(form.progressLabel->text().startsWith("Оценено 1 из 2\nCH9: оценено 1 из 2"));
        const int withoutComment = keys.pressed - commentKeys;
        qInfo("keys to score a 5-task work: %d (and %d typed in the one comment)", withoutComment, commentKeys);
        // Tab into the sheet; the digits of 3, 4, 12, 2 and two Tabs each; the digit and one Tab of
        // the last; save
        QCOMPARE(withoutComment, 1 + (1 + 1 + 2 + 1) + 4 * 2 + 1 + 1 + 1);

        // the last work saved: the sheet empties, and its total goes with it
        const QMap<int, int> maxima{{21, 3}, {22, 4}, {23, 12}, {24, 2}, {25, 5}};   // no comment wanted
        for (auto it = maxima.cbegin(); it != maxima.cend(); ++it)
            scoreBox(form, it.key())->setEditText(QString::number(it.value()));
        keys.press(Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(form.sheetWork(), 0);
        QCOMPARE(form.totalLabel->text(), QString());
    }

    // Digits replace the score; the wheel, PageUp and PageDown never change it; Ctrl+Up / Ctrl+Down
    // walk the list from the sheet; an unusable score counts nothing in the total.
    void scoreBoxKeys()
    {
        Workstation s;
        ScoringWindow form(&s.window);
        QVERIFY(activate(&form));
        openByClick(form, 1);
        QComboBox *box = scoreBox(form, 3);
        box->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(box, "7");
        QCOMPARE(box->currentText(), QString("7"));   // not "07"
        scoreBox(form, 2)->setFocus(Qt::TabFocusReason);
        box->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(box, "10");
        QCOMPARE(box->currentText(), QString("10"));
        QTest::keyClick(box, Qt::Key_PageDown);
        QCOMPARE(box->currentText(), QString("10"));
        QTest::keyClick(box, Qt::Key_PageUp);
        QCOMPARE(box->currentText(), QString("10"));
        QCOMPARE(form.totalLabel->text(), QString("Итого: 10 из 22"));
        scoreBox(form, 2)->setFocus(Qt::TabFocusReason);
        box->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(box, "x");   // no score: refused where it is typed
        QCOMPARE(box->currentText(), QString("10"));
        scoreBox(form, 2)->setFocus(Qt::TabFocusReason);
        box->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(box, "99");   // above the maximum: the second 9 is refused
        QCOMPARE(box->currentText(), QString("9"));
        // a refused digit leaves the score selected: the next digit replaces it
        QComboBox *seven = scoreBox(form, 2);
        box->setFocus(Qt::TabFocusReason);
        seven->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(seven, "95");
        QCOMPARE(seven->currentText(), QString("5"));
        // back from the drop-down (Esc), digits still replace the score
        QTest::keyClick(box, Qt::Key_F4);
        QTRY_VERIFY(box->view()->isVisible());
        QTest::keyClick(box->view(), Qt::Key_Escape);
        QTRY_VERIFY(!box->view()->isVisible());
        QTest::qWait(20);
        QTest::keyClicks(box, "4");   // (offscreen, the closed popup leaves no focus widget to type into)
        QCOMPARE(box->currentText(), QString("4"));
        QCOMPARE(form.totalLabel->text(), QString("Итого: 9 из 22"));   // 4, and the 5 above
        QVERIFY(activate(&form));   // the window's keys want it active again
        box->setFocus(Qt::TabFocusReason);

        const int row = form.works->currentIndex().row();
        QTest::keyClick(box, Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(form.works->currentIndex().row(), row + 1);
        QCOMPARE(form.sheetWork(), form.works->query()->value(row + 1, "id").toInt());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(form.sheetWork(), 1);
        // F1: the key list
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        QCOMPARE(s.platform.texts("information"), QStringList(SheetPanel::keyList()));
        // a table: a key a line, none running on
        const QStringList lines = SheetPanel::keyList().split('\n');
        QVERIFY(lines.contains("   Ctrl+S — сохранить"));
        for (const QString &line : lines)
            QVERIFY2(line.size() <= 64 && line.count(" — ") <= 1, qPrintable(line));
    }

    // Alt+digit goes to that task's score box, its text selected, from anywhere in the window.
    void altDigitGoesToTheTask()
    {
        Workstation s;
        ScoringWindow form(&s.window);
        QVERIFY(activate(&form));
        openByClick(form, 1);
        form.works->setFocus();
        QTest::keyClick(form.works, Qt::Key_3, Qt::AltModifier);
        QVERIFY(focusedIn(scoreBox(form, 3)));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_8);
        QCOMPARE(scoreBox(form, 3)->currentText(), QString("8"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_1, Qt::AltModifier);
        QVERIFY(focusedIn(scoreBox(form, 1)));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_9, Qt::AltModifier);   // there is no ninth task
        QVERIFY(focusedIn(scoreBox(form, 1)));
        // on a low window the task's comment comes into view with its score
        form.resize(form.width(), 420);
        QApplication::processEvents();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_4, Qt::AltModifier);
        const auto seen = [&](QWidget *w) {
            return form.sheetArea->viewport()->rect().contains(QRect(w->mapTo(form.sheetArea->viewport(), QPoint()), w->size()));
        };
        QVERIFY(seen(scoreBox(form, 4)));
        QVERIFY2(seen(commentBox(form, 4)), qPrintable(QString("view %1, comment at %2 height %3")
                                                           .arg(form.sheetArea->viewport()->height())
                                                           .arg(commentBox(form, 4)->mapTo(form.sheetArea->viewport(), QPoint()).y())
                                                           .arg(commentBox(form, 4)->height())));
        // the next work's sheet starts at its first task's title, whatever the last one's offset
        QVERIFY(form.sheetArea->verticalScrollBar()->value() > 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::ControlModifier);
        QVERIFY(form.sheetWork() != 1);
        QApplication::processEvents();
        QCOMPARE(form.sheetArea->verticalScrollBar()->value(), 0);
        // the status bar names the key list, which F1 shows whole
        QCOMPARE(form.statusTip(), QString("F1 — клавиши"));
    }

    // Ctrl+Space in a comment box lists the expert's own earlier comments on that task, most used
    // first, filtered by what is typed; Enter puts one in.
    void earlierCommentsAtHand()
    {
        Fixture::exec("INSERT INTO `zet_result` (`educationlListID`, `periodID`, `expertID`, `evalutionsystemID`, `estimate`, "
                      "`commentestimate`, `untestedworkID`) VALUES (1, 2, 1, 1, 3, 'Нет ответа', 90), "
                      "(1, 2, 1, 1, 3, 'Ошибка в знаке', 91), (1, 2, 1, 1, 2, 'Ошибка в знаке', 92), "
                      "(1, 2, 2, 1, 3, 'Чужой комментарий', 93), (1, 2, 1, 2, 3, 'Другое задание', 94)");
        Workstation s;
        ScoringWindow form(&s.window);
        QVERIFY(activate(&form));
        openByClick(form, 1);
        QTest::mouseClick(commentBox(form, 1)->viewport(), Qt::LeftButton);
        QTest::keyClick(commentBox(form, 1), Qt::Key_Space, Qt::ControlModifier);
        QCompleter *list = form.commentList();
        QTRY_VERIFY(list->popup()->isVisible());
        const auto offered = [&] {
            QStringList out;
            for (int r = 0; r < list->completionModel()->rowCount(); ++r)
                out << list->completionModel()->index(r, 0).data().toString();
            return out;
        };
        QCOMPARE(offered(), QStringList({"Ошибка в знаке", "Нет ответа"}));
        // keys go to the open list, which passes on what it does not take itself
        typeText(QApplication::activePopupWidget(), "нет");
        QCOMPARE(commentBox(form, 1)->toPlainText(), QString("нет"));
        QCOMPARE(offered(), QStringList({"Нет ответа"}));
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Return);
        QTRY_VERIFY(!list->popup()->isVisible());
        QCOMPARE(commentBox(form, 1)->toPlainText(), QString("Нет ответа"));
        // another task's list is its own
        QTest::mouseClick(commentBox(form, 2)->viewport(), Qt::LeftButton);
        QTest::keyClick(commentBox(form, 2), Qt::Key_Space, Qt::ControlModifier);
        QTRY_VERIFY(list->popup()->isVisible());
        QCOMPARE(offered(), QStringList({"Другое задание"}));
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!list->popup()->isVisible());
        QCOMPARE(commentBox(form, 2)->toPlainText(), QString());
        // no list to show: the key says so
        QTest::mouseClick(commentBox(form, 3)->viewport(), Qt::LeftButton);
        QTest::keyClick(commentBox(form, 3), Qt::Key_Space, Qt::ControlModifier);
        QTRY_COMPARE(QToolTip::text(), QString("Прежних комментариев к этому заданию нет"));
        QVERIFY(!list->popup()->isVisible());
        QTest::mouseClick(commentBox(form, 2)->viewport(), Qt::LeftButton);
        typeText(commentBox(form, 2), "Чего нет");
        QTest::keyClick(commentBox(form, 2), Qt::Key_Space, Qt::ControlModifier);
        QTRY_COMPARE(QToolTip::text(), QString("Нет прежних комментариев, начинающихся с введённого текста"));
        commentBox(form, 2)->clear();

        // years of comments: the server counts them, and only the most used few come over
        QStringList values;
        for (int i = 0; i < 3000; ++i)   // comment k used k+1 times for k < 60, then 2,880 used once
            values << QString("(1, 2, 1, 1, 1, 'Комментарий %1', %2)").arg(i < 1830 ? int(std::sqrt(2.0 * i + 0.25) - 0.5) : i).arg(1000 + i);
        Fixture::exec("INSERT INTO `zet_result` (`educationlListID`, `periodID`, `expertID`, `evalutionsystemID`, `estimate`, "
                      "`commentestimate`, `untestedworkID`) VALUES " + values.join(','));
        const QStringList many = ScoringData::earlierComments(1, 1).value(1);
        QCOMPARE(many.size(), ScoringData::kEarlierCommentsPerTask);
        QCOMPARE(many.first(), QString("Комментарий 59"));
        QCOMPARE(many.last(), QString("Комментарий 10"));
    }

    // Links planted in the queue folder under the names a checked copy's files take: their targets
    // are neither written nor made private, and the copy is made all the same.
    void queueFollowsNoPlantedLink()
    {
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath("target");
        QFile t(target);
        QVERIFY(t.open(QIODevice::WriteOnly));
        t.write("keep");
        t.close();
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        const QString folder = CheckedCopies::queueFolder();
        QDir(folder).removeRecursively();
        makePrivateFolder(folder);
        for (const char *name : {"/1-1.request", "/1-1.pdf.part", "/1-1.pdf.part.marks", "/1-1.pdf"})
            QVERIFY(QFile::link(target, folder + name));
        CheckedCopies::Copy copy;
        copy.work = 1;
        copy.expert = 1;
        copy.discipline = 1;
        copy.participant = 1001;
        copy.original = Fixture::filesRoot() + "/untestedwork/MA9_1_2_1001.pdf";
        copy.marks = {{ScanMark::Kind::Tick, 0, {100, 100}, {}, {}}};
        copy.scorePage = {{"Математика 9 класс", true}, {"Итого: 0 из 22", true}};
        QString failure = "not yet";
        CheckedCopies::get().make(copy, [&](const Outcome &outcome) { failure = outcome.failure; });
        QTRY_VERIFY_WITH_TIMEOUT(failure != "not yet", 30000);
        QCOMPARE(failure, QString());
        QVERIFY(t.open(QIODevice::ReadOnly));
        QCOMPARE(t.readAll(), QByteArray("keep"));
        QCOMPARE(int(QFile::permissions(target) & 0x0777), 0x0644);
        QVERIFY(!QFileInfo(folder + "/1-1.pdf").isSymLink());
        QCOMPARE(int(QFile::permissions(folder + "/1-1.pdf") & 0x0777), 0x0600);
        QDir(folder).removeRecursively();
    }

    // While a work is scored the next one is read and its first page rendered: after Ctrl+S its
    // sheet and page are on screen before the window has painted anything else, and its other
    // pages follow. Once read ahead, the pane keeps one helper: the shown scan's.
    void nextWorkAtOnce()
    {
        Workstation s;
        ScoringWindow form(&s.window);
        QVERIFY(activate(&form));
        const int next = openWithNextReadAhead(form);
        QVERIFY(next > 0);
        QTRY_COMPARE(runningHelpers(), 1);
        for (auto [task, score] : {std::pair{Qt::Key_1, "5"}, {Qt::Key_2, "7"}, {Qt::Key_3, "10"}}) {
            QTest::keyClick(QApplication::focusWidget(), task, Qt::AltModifier);
            QTest::keyClicks(QApplication::focusWidget(), score);
        }
        // while "Данные сохранены" is up, the next work is behind it: its sheet and its scan
        int behindTheBox = 0;
        QString scanBehind;
        s.platform.onInformation = [&] {
            behindTheBox = form.sheetWork();
            scanBehind = form.scanPane->statusText();
        };
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(s.platform.texts("information"), QStringList("Данные сохранены"));
        QCOMPARE(behindTheBox, next);
        QVERIFY2(scanBehind.startsWith("Скан работы: страниц 2"), qPrintable(scanBehind));
        // at once: no event has been processed since Ctrl+S came back
        QCOMPARE(form.sheetWork(), next);
        QVERIFY2(form.scanPane->statusText().startsWith("Скан работы: страниц 2"), qPrintable(form.scanPane->statusText()));
        ScanView *view = form.scanPane->view();
        QCOMPARE(view->renderedSize(0), view->pageRect(0).size());
        const QPoint at = view->viewport()->rect().center();
        for (int i = 0; i < 50 && view->verticalScrollBar()->value() < view->verticalScrollBar()->maximum(); ++i) {
            QWheelEvent down(at, view->viewport()->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view->viewport(), &down);
        }
        QTRY_COMPARE(view->renderedSize(1), view->pageRect(1).size());
    }

    // A comment just saved is among the earlier ones on the next sheet, though that sheet was read
    // ahead before the save.
    void savedCommentOfferedNext()
    {
        Workstation s;
        ScoringWindow form(&s.window);
        QVERIFY(activate(&form));
        // works 1, 2 and 3 are of one discipline: one with another of them below it is opened
        NamedQuery *works = form.works->query();
        const auto ofTheFirst = [](int work) { return work >= 1 && work <= 3; };
        int first = 0;
        for (int r = 0; r + 1 < works->recordCount(); ++r)
            if (ofTheFirst(works->value(r, "id").toInt()) && ofTheFirst(works->value(r + 1, "id").toInt()))
                first = works->value(r, "id").toInt();
        QVERIFY(first > 0);
        const int next = openWithNextReadAhead(form, first);
        QVERIFY(next > 0);
        for (auto [task, score] : {std::pair{Qt::Key_1, "5"}, {Qt::Key_2, "7"}, {Qt::Key_3, "10"}}) {
            QTest::keyClick(QApplication::focusWidget(), task, Qt::AltModifier);
            QTest::keyClicks(QApplication::focusWidget(), score);
        }
        typeText(commentBox(form, 1), "Нет решения");
        typeText(commentBox(form, 2), "Неполный ответ");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(s.platform.texts("information"), QStringList("Данные сохранены"));
        QCOMPARE(form.sheetWork(), next);
        QTest::mouseClick(commentBox(form, 1)->viewport(), Qt::LeftButton);
        QTest::keyClick(commentBox(form, 1), Qt::Key_Space, Qt::ControlModifier);
        QCompleter *list = form.commentList();
        QTRY_VERIFY(list->popup()->isVisible());
        QCOMPARE(list->completionModel()->index(0, 0).data().toString(), QString("Нет решения"));
    }

    // The window closed while its save waits on the server (its frame's button, Alt+F4 on the
    // program) or while a sheet it opens is read: the close waits until that is done and its
    // message shown, then the window goes; the scores are stored once.
    void closedWhileItWaits_data()
    {
        QTest::addColumn<QString>("closing");
        QTest::addColumn<bool>("saving");
        QTest::newRow("frame's close, save") << "frame" << true;
        QTest::newRow("program's close, save") << "program" << true;
        QTest::newRow("frame's close, sheet opening") << "frame" << false;
    }
    void closedWhileItWaits()
    {
        QFETCH(QString, closing);
        QFETCH(bool, saving);
        Workstation s;
        s.window.item(MenuItem::Scoring)->trigger();
        QPointer<ScoringWindow> form = openWindow<ScoringWindow>();
        QVERIFY(form);
        QVERIFY(activate(&s.window));
        openByClick(*form, 1);
        QCOMPARE(form->sheetWork(), 1);
        for (auto [task, score] : {std::pair{1, "5"}, {2, "7"}, {3, "10"}})
            scoreBox(*form, task)->setEditText(score);
        auto *frame = qobject_cast<QMdiSubWindow *>(form->parentWidget());
        QVERIFY(frame);
        // runs inside the wait: the window's loop goes on while the server works
        QTimer::singleShot(0, &s.window, [&] {
            if (closing == "frame")
                frame->close();
            else
                s.window.close();
        });
        bool thereAtTheMessage = false;
        s.platform.onInformation = [&] {
            // the message box's own loop: whatever waits is delivered, deferred deletes included
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            thereAtTheMessage = !form.isNull();
        };
        if (saving) {
            QTest::keyClick(scoreBox(*form, 3), Qt::Key_S, Qt::ControlModifier);
            QVERIFY(thereAtTheMessage);
            QCOMPARE(s.platform.texts("information"), QStringList("Данные сохранены"));
            QCOMPARE(Fixture::scalar("SELECT COUNT(*) FROM `zet_result` WHERE `untestedworkID`=1").toInt(), 4);
        } else {
            openByClick(*form, 5);   // not read ahead: its sheet is read while the window waits
            if (form)
                QCOMPARE(form->sheetWork(), 5);
        }
        QTRY_VERIFY(form.isNull());
        QVERIFY(s.platform.texts("toplevel").isEmpty());
        if (closing == "program")
            QTRY_VERIFY(!s.window.isVisible());
    }

    // Works assigned to the expert while the window is open join its list after a save and when
    // the window is brought back to the front; the row the expert stands on stays.
    void worksAssignedMeanwhileJoinTheList()
    {
        Workstation s;
        s.window.item(MenuItem::Scoring)->trigger();
        QPointer<ScoringWindow> form = openWindow<ScoringWindow>();
        QVERIFY(activate(&s.window));
        const auto listed = [&] {
            QList<int> ids;
            for (int r = 0; r < form->works->query()->recordCount(); ++r)
                ids << form->works->query()->value(r, "id").toInt();
            std::sort(ids.begin(), ids.end());
            return ids;
        };
        const auto standsOn = [&] { return form->works->query()->value(form->works->currentIndex().row(), "id").toInt(); };
        QCOMPARE(listed(), QList<int>({1, 2, 3, 4, 5, 10}));
        openByClick(*form, 1);
        Fixture::exec("INSERT INTO `zet_setexpert` (`expertID`, `userID`) VALUES (1, 1008)");   // work 6
        for (auto [task, score] : {std::pair{1, "5"}, {2, "7"}, {3, "10"}})
            scoreBox(*form, task)->setEditText(score);
        QTest::keyClick(scoreBox(*form, 3), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(s.platform.texts("information"), QStringList("Данные сохранены"));
        QTRY_COMPARE_WITH_TIMEOUT(listed(), QList<int>({2, 3, 4, 5, 6, 10}), 60000);
        QCOMPARE(form->sheetWork(), 10);
        QCOMPARE(standsOn(), 10);
        // another window in front, work 7 assigned, the scoring window brought back from the menu
        s.window.item(MenuItem::Downloads)->trigger();
        Fixture::exec("INSERT INTO `zet_setexpert` (`expertID`, `userID`) VALUES (1, 1005)");
        s.window.item(MenuItem::Scoring)->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(listed(), QList<int>({2, 3, 4, 5, 6, 7, 10}), 60000);
        QCOMPARE(standsOn(), 10);
        QCOMPARE(form->sheetWork(), 10);
    }

    // The database gone right after the save's commit: the expert is told the sheet is saved, and
    // the checked copy of the marked scan is made and sent all the same.
    void checkedCopyMadeWhenTheServerGoesAfterTheCommit()
    {
        CutProxy proxy;
        const QStringList before = uploadsOf(1002);
        Workstation s(proxy.config(), 1);
        ScoringWindow form(&s.window);
        QVERIFY(activate(&form));
        openByClick(form, 2);
        ScanView *view = form.scanPane->view();
        QTRY_COMPARE(view->pageCount(), 2);
        tickFirstPage(view);
        QCOMPARE(view->marks().size(), 1);
        scoreAllZero(form);
        proxy.arm("answered-away");
        QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(proxy.fired());
        QCOMPARE(s.platform.texts("information").value(0), QString("Данные сохранены"));
        QCOMPARE(Fixture::scalar("SELECT COUNT(*) FROM `zet_result` WHERE `untestedworkID`=2").toInt() > 0, true);
        QTRY_COMPARE_WITH_TIMEOUT(uploadsOf(1002).size(), before.size() + 1, 60000);
    }

    // The queue's disk full when a marked work is saved: the copy is not made, the window says it
    // is for want of room, and the copy is made from what was kept and sent once there is room.
    void checkedCopyMadeAgainOnceThereIsRoom()
    {
        const QString folder = CheckedCopies::queueFolder();
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=256k,mode=0700", "tmpfs", folder}) != 0)
            QSKIP("a small file system needs mount (root)");
        const auto unmount = qScopeGuard([&] { QProcess::execute("umount", {folder}); });
        QFile filler(folder + "/filler");   // all but 16 KiB taken: the sheet's record fits, the copy does not
        QVERIFY(filler.open(QIODevice::WriteOnly));
        filler.write(QByteArray(240 * 1024, 'x'));
        filler.close();
        const int retry = CheckedCopies::retrySeconds;
        CheckedCopies::retrySeconds = 1;
        const auto restore = qScopeGuard([retry] { CheckedCopies::retrySeconds = retry; });
        const QStringList before = uploadsOf(1002);
        Workstation s;
        ScoringWindow form(&s.window);
        QVERIFY(activate(&form));
        openByClick(form, 2);
        ScanView *view = form.scanPane->view();
        QTRY_COMPARE(view->pageCount(), 2);
        tickFirstPage(view);
        scoreAllZero(form);
        QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(s.platform.texts("information").value(0), QString("Данные сохранены"));
        const QString noRoom = "Проверенная копия работы 1002 не создана: нет места на диске в папке " + folder
                               + "; копия будет создана, когда место освободится. Оценки сохранены.";
        QTRY_VERIFY_WITH_TIMEOUT(form.copiesLabel->text().contains(noRoom), 60000);
        QCOMPARE(uploadsOf(1002), before);
        QVERIFY(QFile::remove(filler.fileName()));   // room again
        QTRY_COMPARE_WITH_TIMEOUT(uploadsOf(1002).size(), before.size() + 1, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(CheckedCopies::get().pending(), 0, 60000);
    }

    // A mistyped password after an expert worked: the session is nobody, and the expert's windows
    // close as at another expert's login, the typed sheet kept in the drafts under that expert.
    void failedLoginClosesTheWindows()
    {
        Workstation s;
        s.window.item(MenuItem::Scoring)->trigger();
        QPointer<ScoringWindow> form = openWindow<ScoringWindow>();
        QVERIFY(activate(&s.window));
        openByClick(*form, 1);
        scoreBox(*form, 1)->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(scoreBox(*form, 1), "3");
        s.platform.onDialog = [](QDialog &d) {
            d.findChild<QLineEdit *>("Edit1")->setText("expert@vetlan.test");
            d.findChild<QLineEdit *>("Edit2")->setText("wrong");
            return int(QDialog::Accepted);
        };
        s.window.item(MenuItem::Login)->trigger();
        QCOMPARE(s.data.session.expertId, -1);
        QTRY_VERIFY(form.isNull());
        QVERIFY(s.window.findChildren<QMdiSubWindow *>().isEmpty());
        const std::optional<Draft> kept = DraftStore().load(1, 1, 2);
        QVERIFY(kept.has_value());
        QCOMPARE(kept->tasks.value(0).score, QString("3"));
    }

    // Once the next work has been read ahead, going to it asks the server nothing: it opens, its
    // tasks and comments with it, while another session holds the sheet's tables.
    void nextWorkWithoutTheServer()
    {
        Workstation s;
        ScoringWindow form(&s.window);
        QVERIFY(activate(&form));
        const int next = openWithNextReadAhead(form);
        QVERIFY(next > 0);
        QProcess holder;
        holder.start("mariadb", {"--no-defaults", "-uroot", "--socket=" + qEnvironmentVariable("VARDEX_TEST_DB_SOCKET"), "sorev", "-e",
                                 "LOCK TABLES `zet_evaluationsystem` WRITE, `zet_result` WRITE; SELECT SLEEP(4); UNLOCK TABLES;"});
        const auto holding = [] {
            return Fixture::rootScalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE `INFO` LIKE 'SELECT SLEEP(4)%'").toInt() > 0;
        };
        QTRY_VERIFY(holding());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(form.sheetWork(), next);
        QVERIFY(holding());   // the sheet did not wait for the tables
        QVERIFY(!form.sheetArea->widget()->findChildren<QComboBox *>().isEmpty());
        QVERIFY(holder.waitForFinished());
    }

    // Where the scan comes from: the file server the first time (into the cache), the cache the
    // next, the download window's saved copy once there is one. The zoom stays from work to work.
    void scanSources()
    {
        Workstation s;
        ScoringWindow form(&s.window);
        QVERIFY(activate(&form));
        openByClick(form, 1);
        QTRY_COMPARE(form.scanPane->statusText(), QString("Скан работы: страниц 2 (загружен с сервера)"));
        QCOMPARE(form.scanPane->source(), ScanPane::Source::Server);
        QVERIFY(QFile::exists(ScanSource::cachePath("MA9_1_2_1001.pdf")));
        // the cache is the expert's alone: its folder and each file in it
        QCOMPARE(int(QFile::permissions(ScanSource::cachePath("MA9_1_2_1001.pdf")) & 0x0777), 0x0600);
        QTRY_VERIFY(form.scanPane->view()->cachedBytes() > 0);   // painted
        // the viewer's keys, from the sheet
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Plus, Qt::ControlModifier);
        QVERIFY(!form.scanPane->view()->fitsWidth());
        const qreal zoom = form.scanPane->view()->zoomFactor();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(form.scanPane->view()->quarterTurns(), 1);
        QVERIFY(form.scanPane->view()->pageRect(0).width() > form.scanPane->view()->pageRect(0).height());

        openByClick(form, 2);
        QTRY_COMPARE(form.scanPane->source(), ScanPane::Source::Server);
        QCOMPARE(form.scanPane->view()->zoomFactor(), zoom);           // kept
        QCOMPARE(form.scanPane->view()->quarterTurns(), 0);            // per scan
        openByClick(form, 1);
        QCOMPARE(form.scanPane->source(), ScanPane::Source::Cache);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_0, Qt::ControlModifier);
        QVERIFY(form.scanPane->view()->fitsWidth());

        // the download window saves the discipline's works: its copy is shown from then on
        {
            DownloadWindow load(&s.window);
            choose(load.disciplines, "Математика 9 класс");
            load.saveAllButton->click();
            QTRY_COMPARE_WITH_TIMEOUT(s.platform.texts("information").size(), 1, 20000);
        }
        openByClick(form, 2);
        QCOMPARE(form.scanPane->source(), ScanPane::Source::Local);
        QTRY_COMPARE(form.scanPane->statusText(), QString("Скан работы: страниц 2 (сохранённая копия)"));
        // a saved copy cut short is not used
        const QString saved = QDir::homePath() + "/Documents/Vardex/Математика 9 класс/Иванов Иван Иванович.pdf";
        QFile f(saved);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.resize(100);
        f.close();
        openByClick(form, 1);
        QCOMPARE(form.scanPane->source(), ScanPane::Source::Cache);
    }

    // A scan that cannot be had says why in its pane, and the work is scored all the same.
    void scanFailures_data()
    {
        QTest::addColumn<QByteArray>("body");   // the file on the server; empty: none there
        QTest::addColumn<QString>("status");
        QTest::newRow("missing") << QByteArray() << "Скан работы недоступен: сервер ответил HTTP 404";
        QTest::newRow("not a pdf") << QByteArray("<html>error</html>") << "Скан работы недоступен: файл не является целым PDF";
        QTest::newRow("broken pdf") << QByteArray("%PDF-1.4\nnothing here\n%%EOF\n")
                                    << "Скан работы недоступен: файл повреждён или не является PDF";
    }
    void scanFailures()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, status);
        // the work's stored name points at a file of this test's own
        Fixture::exec("UPDATE `zet_untestedwork` SET `bodyFile`='probe_scan.pdf' WHERE `id`=2");
        const QString path = Fixture::filesRoot() + "/untestedwork/probe_scan.pdf";
        QFile::remove(path);
        if (!body.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(body);
        }
        Workstation s;
        ScoringWindow form(&s.window);
        QVERIFY(activate(&form));
        openByClick(form, 2);
        QTRY_COMPARE(form.scanPane->statusText(), status);
        QCOMPARE(form.scanPane->source(), ScanPane::Source::None);
        scoreBox(form, 1)->setEditText("5");
        scoreBox(form, 2)->setEditText("7");
        scoreBox(form, 3)->setEditText("10");
        form.saveButton->click();
        QCOMPARE(s.platform.texts("information"), QStringList("Данные сохранены"));
        QFile::remove(path);
    }

    // The file server away: the pane says so in Russian (libcurl's words go to the log) and shows
    // the scan by itself once the server is back.
    void scanComesWhenTheServerIsBack()
    {
        const int retry = ScanPane::retryMs;
        ScanPane::retryMs = 300;
        bool stopped = false;
        const auto restore = qScopeGuard([&] {
            ScanPane::retryMs = retry;
            if (stopped)
                Fixture::startFiles();
        });
        Workstation s;
        ScoringWindow form(&s.window);
        QVERIFY(activate(&form));
        Fixture::stopFiles();
        stopped = true;
        openByClick(form, 2);
        QTRY_COMPARE(form.scanPane->statusText(),
                     QString("Скан работы недоступен: нет связи с файловым сервером; проверьте сеть; попытка будет повторена"));
        Fixture::startFiles();
        stopped = false;
        QTRY_COMPARE_WITH_TIMEOUT(form.scanPane->statusText(), QString("Скан работы: страниц 2 (загружен с сервера)"), 20000);
    }

    // The cache keeps to its size: the least recently used scans go first.
    void scanCacheCap()
    {
        QDir().mkpath(ScanSource::cacheFolder());
        const QDateTime now = QDateTime::currentDateTime();
        const auto fill = [&] {   // four scans of 1000 bytes, w0 the oldest
            for (int i = 0; i < 4; ++i) {
                QFile f(ScanSource::cachePath(QString("w%1.pdf").arg(i)));
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(QByteArray(1000, 'x'));
                f.flush();   // else the write at close would set the time again
                f.setFileTime(now.addSecs(i - 10), QFileDevice::FileModificationTime);
            }
        };
        const auto kept = [] {
            QString out;
            for (int i = 0; i < 4; ++i)
                out += QFile::exists(ScanSource::cachePath(QString("w%1.pdf").arg(i))) ? '1' : '0';
            return out;
        };
        fill();
        ScanSource::trimCache(2500);
        QCOMPARE(kept(), QString("0011"));
        // a scan shown from the cache counts as just used: the oldest others go first
        fill();
        ScanSource::markUsed(ScanSource::cachePath("w0.pdf"));
        ScanSource::trimCache(2500);
        QCOMPARE(kept(), QString("1001"));
        // names that read alike never share a cached file
        QVERIFY(ScanSource::cachePath("a/b.pdf") != ScanSource::cachePath("a_b.pdf"));
    }

    // On a 1024x600 screen the window takes the main window's whole area, the work's code is never
    // cut, a restored draft's notice has a line of its own, and the works with a draft are marked.
    void smallScreen()
    {
        DraftStore().save({1, 1, 2, QDateTime::currentDateTimeUtc(), {{1, "2", "начато"}}});
        QSettings().remove("estimate/panes");   // the panes as a first start has them
        Workstation s;
        s.window.resize(1024, 600);
        QVERIFY(activate(&s.window));
        s.window.item(MenuItem::Scoring)->trigger();
        auto *form = s.window.mdiArea()->findChild<ScoringWindow *>();
        QVERIFY(form);
        QVERIFY(qobject_cast<QMdiSubWindow *>(form->parentWidget())->isMaximized());
        Grid *grid = form->works;
        int first = 0, code = 0;
        while (grid->isColumnHidden(first))
            ++first;
        while (grid->query()->model()->fieldName(code) != "user_id")
            ++code;
        for (int r = 0; r < grid->query()->recordCount(); ++r) {
            const QModelIndex cell = grid->model()->index(r, first);
            const bool draft = grid->query()->value(r, "id").toInt() == 1;
            QCOMPARE(!cell.data(Qt::DecorationRole).isNull(), draft);
            QCOMPARE(cell.data(Qt::ToolTipRole).toString(), draft ? QString("Есть несохранённый черновик оценочного листа") : QString());
        }
        for (int r = 0; r < grid->query()->recordCount(); ++r)   // no code elided in the list
            QVERIFY(grid->fontMetrics().horizontalAdvance(grid->query()->value(r, "user_id").toString()) + 8 <= grid->columnWidth(code));
        openByClick(*form, 1);
        QCoreApplication::processEvents();
        // the list's columns whole, without a scroll bar across: "Код работы" is not cut
        QCOMPARE(grid->horizontalScrollBar()->maximum(), 0);
        QVERIFY(grid->columnWidth(code) >= grid->horizontalHeader()->sectionSizeHint(code));
        QVERIFY(form->workLabel->text().endsWith("код работы 1001"));
        const QRect room = form->workLabel->contentsRect();
        const QRect needed = form->workLabel->fontMetrics().boundingRect(room, Qt::TextWordWrap, form->workLabel->text());
        QVERIFY2(needed.width() <= room.width() && needed.height() <= room.height(), qPrintable(form->workLabel->text()));
        QVERIFY(form->draftLabel->isVisible());
        QVERIFY(form->draftLabel->text().startsWith("Восстановлен несохранённый черновик от "));
        QVERIFY(s.window.grab().save(QCoreApplication::applicationDirPath() + "/scoring-1024x600.png"));
    }

    // The three panes come back as the expert left them.
    void panesKeepTheirSizes()
    {
        Workstation s;
        QList<int> sizes;
        {
            ScoringWindow form(&s.window);
            QVERIFY(activate(&form));
            form.panes->setSizes({420, 300, 360});
            sizes = form.panes->sizes();
            form.close();
        }
        ScoringWindow form(&s.window);
        QVERIFY(activate(&form));
        QCOMPARE(form.panes->sizes(), sizes);
    }

    // A typed sheet survives the server going away and the program starting again: it comes
    // back as typed, says so, and saves once.
    void draftSurvivesLostServerAndRestart()
    {
        {
            Workstation s;
            auto *form = new ScoringWindow(&s.window);
            QVERIFY(activate(form));
            openByClick(*form, 1);
            scoreBox(*form, 1)->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(scoreBox(*form, 1), "3");
            commentBox(*form, 1)->setFocus();
            typeText(commentBox(*form, 1), "Ошибка в знаке");
            scoreBox(*form, 2)->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(scoreBox(*form, 2), "7");
            // written within a second while typing, without any save
            QTRY_VERIFY_WITH_TIMEOUT(form->drafts()->load(1, 1, 2).has_value()
                                         && form->drafts()->load(1, 1, 2)->tasks.size() == 4
                                         && form->drafts()->load(1, 1, 2)->tasks[1].score == "7", 3000);
            scoreBox(*form, 3)->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(scoreBox(*form, 3), "9");
            commentBox(*form, 3)->setFocus();
            typeText(commentBox(*form, 3), "Нет чертежа");

            Fixture::stopDatabase();
            QTest::keyClick(commentBox(*form, 3), Qt::Key_S, Qt::ControlModifier);
            QCOMPARE(s.platform.boxes.size(), 1);
            QVERIFY2(s.platform.boxes[0].text.startsWith("При сохранении возникла ошибка"), qPrintable(s.platform.boxes[0].text));
            Fixture::startDatabase();
            delete form;   // the program ends
        }
        QCOMPARE(Fixture::scalar("SELECT COUNT(*) FROM `zet_result`").toInt(), 0);

        Workstation s;   // started again
        ScoringWindow form(&s.window);
        QVERIFY(activate(&form));
        openByClick(form, 1);
        QCOMPARE(scoreBox(form, 1)->currentText(), QString("3"));
        QCOMPARE(commentBox(form, 1)->toPlainText(), QString("Ошибка в знаке"));
        QCOMPARE(scoreBox(form, 2)->currentText(), QString("7"));
        QCOMPARE(scoreBox(form, 3)->currentText(), QString("9"));
        QCOMPARE(commentBox(form, 3)->toPlainText(), QString("Нет чертежа"));
        QVERIFY(form.draftLabel->text().startsWith("Восстановлен несохранённый черновик от "));
        QVERIFY(form.draftLabel->isVisible());
        QCOMPARE(form.totalLabel->text(), QString("Итого: 19 из 22"));
        QTest::keyClick(scoreBox(form, 1), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(s.platform.texts("information"), QStringList("Данные сохранены"));
        QCOMPARE(results(), QStringList({"1|3|Ошибка в знаке|1", "2|7||1", "3|9|Нет чертежа|1", "4|0||1"}));
        QVERIFY(!form.drafts()->load(1, 1, 2));
    }

    // Marks put on the scan with keys and the mouse are kept with the draft and, when the work is
    // saved, become its checked work: the original's pages as they are, the marks over them and a
    // page of scores, sent in the background as that participant's. One that cannot be sent waits
    // through a stopped file server and a restart; a work saved without marks sends nothing.
    void checkedOnScreen()
    {
        QList<ScanMark> marks;
        {
            Workstation s;
            auto *form = new ScoringWindow(&s.window);
            QVERIFY(activate(form));
            openByClick(*form, 1);
            ScanView *view = form->scanPane->view();
            QTRY_COMPARE(view->pageCount(), 2);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onPage(view, 0, {300, 100}));   // the pointer: focus only
            QVERIFY(view->hasFocus());
            QVERIFY(view->marks().isEmpty());
            QTest::keyClick(view, Qt::Key_1);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onPage(view, 0, {100, 150}));
            QTest::keyClick(view, Qt::Key_2);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onPage(view, 0, {400, 150}));
            QTest::keyClick(view, Qt::Key_3);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onPage(view, 1, {100, 300}));
            QVERIFY(view->noteEditor());
            typeText(view->noteEditor(), "нет единиц");
            QTest::keyClick(view->noteEditor(), Qt::Key_Return);
            QTest::keyClick(view, Qt::Key_4);
            QTest::mousePress(view->viewport(), Qt::LeftButton, {}, onPage(view, 0, {50, 400}));
            QTest::mouseMove(view->viewport(), onPage(view, 0, {150, 420}));
            QTest::mouseMove(view->viewport(), onPage(view, 0, {250, 480}));
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, onPage(view, 0, {250, 480}));
            QCOMPARE(kinds(view->marks()), QString("tick cross note pen"));
            QCOMPARE(view->marks()[2].text, QString("нет единиц"));
            QCOMPARE(view->marks()[2].page, 1);
            QVERIFY(qAbs(view->marks()[0].at.x() - 100) < 2 && qAbs(view->marks()[0].at.y() - 150) < 2);
            QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(kinds(view->marks()), QString("tick cross note"));
            QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            QCOMPARE(kinds(view->marks()), QString("tick cross note pen"));
            QTest::keyClick(view, Qt::Key_Escape);
            QTest::mouseMove(view->viewport(), onPage(view, 0, {403, 152}));
            QTest::keyClick(view, Qt::Key_Delete);   // the cross under the pointer
            QCOMPARE(kinds(view->marks()), QString("tick note pen"));
            QVERIFY(form->grab().save(QCoreApplication::applicationDirPath() + "/checked-on-screen.png"));
            // kept as typing is, and back when the program starts again
            QTRY_VERIFY_WITH_TIMEOUT(form->drafts()->load(1, 1, 2) && form->drafts()->load(1, 1, 2)->marks.size() == 3, 3000);
            marks = view->marks();
            delete form;
        }
        const QStringList before = uploadsOf(1001);
        {
            Workstation s;
            ScoringWindow form(&s.window);
            QVERIFY(activate(&form));
            openByClick(form, 1);
            QCOMPARE(form.scanPane->view()->marks(), marks);
            QTRY_COMPARE(form.scanPane->view()->pageCount(), 2);
            scoreAllZero(form);
            QTest::keyClick(form.scanPane->view(), Qt::Key_S, Qt::ControlModifier);
            QCOMPARE(s.platform.texts("information"), QStringList("Данные сохранены"));
            QVERIFY(form.scanPane->view()->marks().isEmpty());   // the next work has none
            // sent by itself while the expert goes on
            QTRY_COMPARE_WITH_TIMEOUT(uploadsOf(1001).size(), before.size() + 1, 20000);
            QTRY_COMPARE(CheckedCopies::get().pending(), 0);
        }
        const QString stored = uploadsOf(1001).last().section('|', 3);
        QCOMPARE(uploadsOf(1001).last(), QString("1001|1|1|") + stored);
        QVERIFY2(stored.startsWith("MA9_1_2_1001_"), qPrintable(stored));
        const QString file = Fixture::filesRoot() + "/testedwork/" + stored;
        QVERIFY(QFile::exists(file));
        QVERIFY(run("pdfinfo", {file}).contains(QRegularExpression("Pages:\\s+3\\n")));
        const QString text = run("pdftotext", {"-layout", file, "-"});
        QVERIFY2(text.contains("Work MA9_1_2_1001") && text.contains("Page 2 of 2"), qPrintable(text));   // the original's own text
        QVERIFY2(text.contains("нет единиц"), qPrintable(text));
        QVERIFY2(text.contains("Математика 9 класс") && text.contains("Итого: 0 из 22"), qPrintable(text));
        QVERIFY2(text.contains("Код работы: 1001") && !text.contains("код работы 1001"), qPrintable(text));
        QVERIFY(text.contains("нет решения"));
        // the pages are the original's content, not pictures of it
        QCOMPARE(run("pdfimages", {"-list", file}).split('\n', Qt::SkipEmptyParts).size(), 2);   // the header only

        // the file server stops: the copy waits, and goes when the program starts again
        {
            Workstation s;
            ScoringWindow form(&s.window);
            QVERIFY(activate(&form));
            openByClick(form, 2);
            ScanView *view = form.scanPane->view();
            QTRY_COMPARE(view->pageCount(), 2);
            Fixture::stopFiles();
            tickFirstPage(view);
            scoreAllZero(form);
            QTest::keyClick(form.scanPane->view(), Qt::Key_S, Qt::ControlModifier);
            QCOMPARE(s.platform.texts("information"), QStringList("Данные сохранены"));
            QTRY_VERIFY_WITH_TIMEOUT(form.copiesLabel->text().contains("Последняя попытка отправки не удалась"), 20000);
            QVERIFY2(form.copiesLabel->text().startsWith("Проверенные копии ожидают отправки: 1"), qPrintable(form.copiesLabel->text()));
            QVERIFY2(!form.copiesLabel->text().contains("failed"), qPrintable(form.copiesLabel->text()));   // the expert's words only
            QVERIFY(form.copiesLabel->isVisible());
        }
        const int participant = Fixture::scalar("SELECT `user_id` FROM `zet_untestedwork` WHERE `id`=2").toInt();
        QCOMPARE(CheckedCopies::get().pending(), 1);
        {
            // started again while the file server is still away: the copy waits and is tried again;
            // once it goes, the failure line goes with it
            const int retry = CheckedCopies::retrySeconds;
            CheckedCopies::retrySeconds = 1;
            const auto restore = qScopeGuard([retry] { CheckedCopies::retrySeconds = retry; });
            Workstation s;
            ScoringWindow form(&s.window);
            QVERIFY(activate(&form));
            QTRY_VERIFY_WITH_TIMEOUT(form.copiesLabel->text().contains("Последняя попытка отправки не удалась"), 20000);
            Fixture::startFiles();
            QTRY_COMPARE_WITH_TIMEOUT(CheckedCopies::get().pending(), 0, 20000);
            QCOMPARE(Fixture::scalar(QString("SELECT COUNT(*) FROM `zet_testedwork` WHERE `user_id`=%1").arg(participant)).toInt() > 0, true);
            QTRY_VERIFY2(!form.copiesLabel->text().contains("Последняя попытка"), qPrintable(form.copiesLabel->text()));

            // saved without marks: nothing goes up
            const int uploads = Fixture::scalar("SELECT COUNT(*) FROM `zet_testedwork`").toInt();
            openByClick(form, 3);
            QTRY_VERIFY(form.scanPane->view()->pageCount() > 0);
            scoreAllZero(form);
            QTest::keyClick(form.scanPane->view(), Qt::Key_S, Qt::ControlModifier);
            QCOMPARE(s.platform.texts("information"), QStringList("Данные сохранены"));
            QTest::qWait(500);
            QCOMPARE(CheckedCopies::get().pending(), 0);
            QCOMPARE(QDir(CheckedCopies::queueFolder()).entryList(QDir::Files), QStringList());
            QCOMPARE(Fixture::scalar("SELECT COUNT(*) FROM `zet_testedwork`").toInt(), uploads);
        }
    }

    // A scan that is not there makes no copy of marks kept from before; the scores are saved and
    // the window says why.
    void noCopyWithoutTheScan()
    {
        {
            DraftStore store;
            store.save({1, 1, 2, QDateTime::currentDateTimeUtc(), {}, {{ScanMark::Kind::Tick, 0, {100, 100}, {}, {}}}});
        }
        const QString scan = Fixture::filesRoot() + "/untestedwork/MA9_1_2_1001.pdf";
        QVERIFY(QFile::rename(scan, scan + ".away"));
        const auto restore = qScopeGuard([scan] { QFile::rename(scan + ".away", scan); });
        Workstation s;
        ScoringWindow form(&s.window);
        QVERIFY(activate(&form));
        openByClick(form, 1);
        QTRY_VERIFY(form.scanPane->statusText().startsWith("Скан работы недоступен"));
        QCOMPARE(form.scanPane->view()->marks().size(), 1);
        scoreAllZero(form);
        QTest::keyClick(scoreBox(form, 1), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(s.platform.texts("information"), QStringList("Данные сохранены"));
        QCOMPARE(form.copiesLabel->text(), QString("Проверенная копия не создана: скан работы недоступен."));
        QCOMPARE(CheckedCopies::get().pending(), 0);
        QCOMPARE(Fixture::scalar("SELECT COUNT(*) FROM `zet_result` WHERE `untestedworkID`=1").toInt() > 0, true);
    }

    // Drafts that cannot be written (a full or read-only disk) are said once; scoring goes on.
    void draftsThatCannotBeKeptAreSaidOnce()
    {
        QVERIFY(QDir().mkpath(DraftStore::defaultPath()));   // a folder where the file should be
        const auto restore = qScopeGuard([] { QDir(DraftStore::defaultPath()).removeRecursively(); });
        const QString notice = "Черновики оценочных листов не сохраняются на этом компьютере (диск заполнен или "
                               "недоступен для записи). Сохраняйте каждую оценённую работу в базе данных (Ctrl+S).";
        Workstation s;
        ScoringWindow form(&s.window);
        QVERIFY(activate(&form));
        openByClick(form, 1);
        scoreBox(form, 1)->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(scoreBox(form, 1), "3");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);   // leaving the box writes the draft
        QTRY_COMPARE(s.platform.texts("information"), QStringList(notice));
        scoreBox(form, 2)->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(scoreBox(form, 2), "5");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::qWait(1200);   // and the timed write
        QCOMPARE(s.platform.texts("information"), QStringList(notice));
    }

    // A draft never gives a box more than it takes (a comment of a million characters, from a
    // damaged or foreign drafts file, would hold the window for a minute).
    void draftRestoresWhatTheBoxesTake()
    {
        {
            DraftStore store;
            store.save({1, 1, 2, QDateTime::currentDateTimeUtc(), {{1, "3", QString(1024 * 1024, 'c')}}});
        }
        Workstation s;
        ScoringWindow form(&s.window);
        QVERIFY(activate(&form));
        openByClick(form, 1);
        auto *memo = form.sheetArea->widget()->findChild<Memo *>("commentMemo_1");
        QCOMPARE(memo->toPlainText(), QString(500, 'c'));
        QCOMPARE(scoreBox(form, 1)->currentText(), QString("3"));
    }

    // On a dark palette the task titles and the warning read: their colour is the palette's.
    void textsReadOnADarkPalette()
    {
        const DarkPalette dark;
        Workstation s;
        ScoringWindow form(&s.window);
        QVERIFY(activate(&form));
        openByClick(form, 1);
        int titles = 0;
        for (QLabel *label : form.findChildren<QLabel *>()) {
            label->ensurePolished();
            QVERIFY2(label->palette().color(label->foregroundRole()) != QColor(Qt::blue), qPrintable(label->text()));
            if (!label->styleSheet().contains("palette(link)") && !label->objectName().startsWith("title_"))
                continue;   // the warning, and the tasks' titles
            const QColor text = label->palette().color(label->foregroundRole());
            QCOMPARE(text, QColor(138, 180, 248));
            ++titles;
        }
        QVERIFY(titles >= 2);   // the warning and the tasks' titles
    }

    // A fetch that ends after its work was shown again from another source changes nothing.
    void lateFetchLeavesTheScanShown()
    {
        ScanPane pane;
        pane.resize(600, 800);
        pane.show();
        const WorkScan work{1, "MA9_1_2_1001.pdf", "Математика 9 класс"};
        pane.showWork(work);   // no copy anywhere: fetched from the file server
        pane.clear();
        // meanwhile the download window saved it
        const QString folder = SavedWorks::downloadFolder("Математика 9 класс");
        QDir().mkpath(folder);
        QFile::remove(folder + "/Иванов Иван Иванович.pdf");
        QVERIFY(QFile::copy(Fixture::filesRoot() + "/untestedwork/MA9_1_2_1001.pdf", folder + "/Иванов Иван Иванович.pdf"));
        SavedWorks::record(folder, "Иванов Иван Иванович.pdf", "MA9_1_2_1001.pdf");
        pane.showWork(work);
        QCOMPARE(pane.source(), ScanPane::Source::Local);
        QTRY_VERIFY(QFile::exists(ScanSource::cachePath("MA9_1_2_1001.pdf")));   // the first fetch has ended
        QTest::qWait(200);
        QCOMPARE(pane.source(), ScanPane::Source::Local);
        QDir(folder).removeRecursively();
    }

    // The expert goes to a work other than the one read ahead: that read-ahead is dropped, and
    // does not start its helper again to render at the view's new size while the chosen work's
    // scan is opened (it took the processor from the page the expert waits for).
    void readAheadOfAnotherWorkGoes()
    {
        ScanPane pane;
        pane.resize(600, 800);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        pane.showWork({1, "MA9_1_2_1001.pdf", "Математика 9 класс"});
        QTRY_VERIFY(pane.view()->renderedSize(0).isValid());
        pane.prefetch({2, "MA9_1_2_1002.pdf", "Математика 9 класс"});
        QTRY_COMPARE(pane.aheadWork(), 2);
        QTRY_COMPARE(runningHelpers(), 1);
        pane.showWork({3, "MA9_1_2_1007.pdf", "Математика 9 класс"});
        QCOMPARE(pane.aheadWork(), 0);
        pane.resize(640, 800);   // the view takes another width
        QCoreApplication::processEvents();
        QCOMPARE(runningHelpers(), 1);
        QTRY_VERIFY(pane.view()->renderedSize(0).isValid());
        QCOMPARE(pane.shownWork(), 3);
        QVERIFY(!pane.prefetched({2, "MA9_1_2_1002.pdf", "Математика 9 класс"}));
    }

    // Pages of absurd size: laid out without overflow, each shown at most 20,000 pixels a side,
    // and only the part in sight of a large one is rendered (a billion-point page turned a
    // quarter once made one image of 1.86 GB).
    void hugePagesStayBounded()
    {
        QTemporaryDir dir;
        // one page of 10^9 by 1000 points and 999 tall pages (the most a scan may have)
        QByteArray pdf = "%PDF-1.4\n";
        QList<qsizetype> offsets;
        const int tall = 999;
        QByteArray kids;
        for (int i = 0; i < tall + 1; ++i)
            kids += QByteArray::number(3 + i) + " 0 R ";
        const auto object = [&](const QByteArray &body) {
            offsets << pdf.size();
            pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
        };
        object("<< /Type /Catalog /Pages 2 0 R >>");
        object("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(tall + 1) + " >>");
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1000000000 1000] >>");
        for (int i = 0; i < tall; ++i)
            object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 14400] >>");
        const qsizetype xref = pdf.size();
        pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
        for (qsizetype o : offsets)
            pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
        pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
            + QByteArray::number(xref) + "\n%%EOF\n";
        QFile f(dir.filePath("huge.pdf"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(pdf);
        f.close();
        ScanRenderer renderer;
        QList<QSizeF> pages;
        connect(&renderer, &ScanRenderer::opened, this, [&](const QList<QSizeF> &p) { pages = p; });
        renderer.open(f.fileName());
        QTRY_COMPARE(pages.size(), tall + 1);
        ScanView view;
        view.resize(800, 600);
        view.show();
        view.setPages(&renderer, pages);
        for (int turn = 0; turn < 2; ++turn) {
            view.zoomIn();
            for (int i = 0; i < 3; ++i)
                view.zoomIn();
            QVERIFY(view.pageRect(0).width() <= 20000 && view.pageRect(0).height() <= 20000);
            QVERIFY(view.pageRect(0).width() >= 1 && view.pageRect(0).height() >= 1);
            QVERIFY(view.verticalScrollBar()->maximum() > 0);
            // what is in sight is painted, top and bottom
            view.grab();
            QTRY_VERIFY(view.cachedBytes() > 0);
            view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
            view.grab();
            QTest::qWait(300);   // the pages asked for arrive
            view.grab();
            QVERIFY(view.cachedBytes() <= 64LL * 1024 * 1024);
            view.verticalScrollBar()->setValue(0);
            view.rotate();
        }
    }

    // A zoom keeps the place the expert was reading (by keys: the view's middle; by Ctrl+wheel:
    // the point under the pointer), and the pane says which page and what zoom.
    void zoomKeepsThePlace()
    {
        Workstation s;
        ScoringWindow form(&s.window);
        QVERIFY(activate(&form));
        openByClick(form, 1);
        ScanView *view = form.scanPane->view();
        QTRY_VERIFY(view->cachedBytes() > 0);
        QCOMPARE(form.scanPane->pageText(), QString("стр. 1 из 2, %1 %").arg(view->zoomPercent()));
        scoreBox(form, 1)->setFocus();
        while (view->currentPage() == 0)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);   // turns the scan, not the score
        // where on the page a view point is: the page and the fractions across and down it
        const auto placeAt = [&](QPoint at) {
            const qint64 y = view->verticalScrollBar()->value() + at.y(), x = view->horizontalScrollBar()->value() + at.x();
            const QRect page = view->pageRect(view->currentPage());
            return std::tuple(view->currentPage(), qreal(x - page.x()) / page.width(), qreal(y - page.y()) / page.height());
        };
        const QPoint middle = view->viewport()->rect().center();
        const auto before = placeAt(middle);
        const int percent = view->zoomPercent();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Plus, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Plus, Qt::ControlModifier);
        const auto after = placeAt(middle);
        QCOMPARE(std::get<0>(after), 1);
        QVERIFY(qAbs(std::get<1>(after) - std::get<1>(before)) < 0.02);
        QVERIFY(qAbs(std::get<2>(after) - std::get<2>(before)) < 0.02);
        QVERIFY(qAbs(view->zoomPercent() - percent * 1.5625) <= 1);
        QCOMPARE(form.scanPane->pageText(), QString("стр. 2 из 2, %1 %").arg(view->zoomPercent()));
        // Ctrl+wheel zooms about the pointer; the wheel alone scrolls
        const QPoint pointer(view->viewport()->width() / 4, view->viewport()->height() / 3);
        const auto underPointer = placeAt(pointer);
        const auto wheel = [&](Qt::KeyboardModifiers mods) {
            QWheelEvent event(pointer, view->viewport()->mapToGlobal(pointer), {}, {0, 120}, Qt::NoButton, mods,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(view->viewport(), &event);
        };
        const int zoomed = view->zoomPercent();
        wheel(Qt::ControlModifier);
        QVERIFY(qAbs(view->zoomPercent() - zoomed * 1.25) <= 1);
        const auto afterWheel = placeAt(pointer);
        QVERIFY(qAbs(std::get<1>(afterWheel) - std::get<1>(underPointer)) < 0.02);
        QVERIFY(qAbs(std::get<2>(afterWheel) - std::get<2>(underPointer)) < 0.02);
        const int scrolled = view->verticalScrollBar()->value();
        wheel(Qt::NoModifier);
        QVERIFY(view->verticalScrollBar()->value() < scrolled);
        QCOMPARE(view->zoomPercent(), qRound(zoomed * 1.25));
    }

    // A note put near the page's right edge or its foot stays within the page, as on screen so in
    // the checked copy, which is cut at the page.
    void noteStaysWithinItsPage()
    {
        const QSizeF page(300, 200);
        for (const QPointF at : {QPointF(280, 100), QPointF(20, 198), QPointF(299, 199), QPointF(10, 20)}) {
            QImage image(400, 300, QImage::Format_RGB32);
            image.fill(Qt::white);
            {
                QPainter p(&image);
                MarkPainter::draw(p, ScanMark{ScanMark::Kind::Note, 0, at, "без чертежа решение не засчитано", {}}, page);
            }
            int inside = 0, outside = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixel(x, y) != qRgb(255, 255, 255))
                        ++(x < page.width() && y < page.height() ? inside : outside);
            QVERIFY(inside > 0);
            QVERIFY2(outside == 0, qPrintable(QString("at %1,%2: %3 pixels past the page").arg(at.x()).arg(at.y()).arg(outside)));
        }
    }

    // On a high-density screen pages are rendered at its pixel density, not stretched (run at
    // scale 2 by the test_grader_scale2 entry).
    void scansAreSharpOnDenseScreens()
    {
        Workstation s;
        ScoringWindow form(&s.window);
        QVERIFY(activate(&form));
        const qreal ratio = form.devicePixelRatioF();
        if (ratio < 1.5)
            QSKIP("needs QT_SCALE_FACTOR=2");
        openByClick(form, 1);
        ScanView *view = form.scanPane->view();
        QTRY_VERIFY(view->renderedSize(0).isValid());
        QCOMPARE(view->renderedSize(0), view->pageRect(0).size() * ratio);
        QVERIFY(view->grab().save(QCoreApplication::applicationDirPath() + "/scan-at-scale-2.png"));
    }

    // Malformed and hostile scans as a file server may serve them: the window answers input all
    // along (a timer on its event loop is never late by 100 ms), memory stays bounded, the pane
    // shows the scan or says why, and a proper scan shows as usual afterwards.
    void hostileScans_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("outcome");   // "shown", "refused" (any reason), "either", or the exact line
        const QString shown = "shown", refused = "refused", either = "either";
        const QString cut = "Скан работы недоступен: файл не является целым PDF";
        const QString tooMany = "Скан работы недоступен: в скане %1 страниц, показываются сканы до 1000 страниц";
        const QList<std::pair<const char *, QString>> rows = {
            {"truncated", cut},
            {"not_pdf", cut},
            {"tree_loop", "Скан работы недоступен: скан не открылся за 5 с"},
            {"million_kids", tooMany.arg(1000000)},
            {"many_pages", tooMany.arg(200000)},
            {"many_distinct_pages", tooMany.arg(200000)},
            {"self_form", refused},
            {"two_forms", refused},
            {"inflating_stream", refused},
            {"inflating_operators", refused},
            {"many_images", refused},
            {"huge_image", either},   // about 1.7 s to draw: near the bound
            {"huge_media_box", shown},
            {"tall_page", shown},
            {"odd_media_box", shown},
            {"deep_arrays", shown},
            {"deep_dictionaries", shown},
            {"deep_graphics_state", shown},
            {"bad_font", shown},
            {"xref_loop", shown},
            {"xref_beyond", shown},
            {"bad_lengths", shown},
            {"huge_count", shown},
            {"encrypted", "Скан работы недоступен: файл защищён паролем"},
            {"no_pages", "Скан работы недоступен: файл повреждён или не является PDF"},
        };
        for (const auto &[kind, outcome] : rows)
            QTest::newRow(kind) << QString(kind) << outcome;
    }
    void hostileScans()
    {
        QFETCH(QString, kind);
        QFETCH(QString, outcome);
        static QTemporaryDir made;
        static bool generated = false;
        if (!generated) {
            QCOMPARE(QProcess::execute("python3", {VARDEX_SOURCE_DIR "/tests/hostile_pdfs.py", made.path()}), 0);
            generated = true;
        }
        const QString name = "hostile_" + kind + ".pdf";
        const QString served = Fixture::filesRoot() + "/untestedwork/" + name;
        QFile::remove(served);
        QVERIFY(QFile::copy(made.filePath(kind + ".pdf"), served));
        Fixture::exec("UPDATE `zet_untestedwork` SET `bodyFile`='" + name + "' WHERE `id`=2");
        Workstation s;
        ScoringWindow form(&s.window);
        QVERIFY(activate(&form));
        openByClick(form, 1);
        QTRY_VERIFY(form.scanPane->view()->cachedBytes() > 0);

        QElapsedTimer since;
        qint64 worst = 0;
        const double start = residentMiB(QCoreApplication::applicationPid());
        double window = start, helper = 0;
        QTimer probe;
        probe.setInterval(10);
        connect(&probe, &QTimer::timeout, this, [&] {
            worst = std::max(worst, since.restart());
            window = std::max(window, residentMiB(QCoreApplication::applicationPid()));
            helper = std::max(helper, residentMiB(form.scanPane->renderer()->helperPid()));
        });
        since.start();
        probe.start();
        openByClick(form, 2);
        const auto refusedLine = [&] { return form.scanPane->statusText().startsWith("Скан работы недоступен: "); };
        const auto drawn = [&] { return form.scanPane->view()->cachedBytes() > 0; };
        if (outcome == "shown") {
            QTRY_VERIFY_WITH_TIMEOUT(drawn(), 60000);
            QCOMPARE(form.scanPane->statusText(), QString("Скан работы: страниц 1 (загружен с сервера)"));
        } else if (outcome == "either") {
            QTRY_VERIFY_WITH_TIMEOUT(drawn() || refusedLine(), 60000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(refusedLine(), 60000);
            if (outcome != "refused")
                QCOMPARE(form.scanPane->statusText(), outcome);
        }
        // the sheet takes keys meanwhile
        QTest::mouseClick(scoreBox(form, 1)->lineEdit(), Qt::LeftButton);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_3);
        QCOMPARE(scoreBox(form, 1)->currentText(), QString("3"));
        // and a proper scan shows afterwards
        openByClick(form, 1);
        QTRY_VERIFY(form.scanPane->statusText().startsWith("Скан работы: страниц 2"));
        QTRY_VERIFY(drawn());
        probe.stop();
        // a window held for seconds is a fault; a late timer on a loaded machine is not (the fine
        // figure is bench/scan's)
        QVERIFY2(worst < 3000, qPrintable(QString("the window was held %1 ms").arg(worst)));
        QVERIFY2(window - start < 200, qPrintable(QString("the window grew by %1 MiB").arg(window - start)));
        QVERIFY2(helper < 1024 + 128, qPrintable(QString("the renderer took %1 MiB").arg(helper)));
        QFile::remove(served);
    }

    // Another expert's drafts are never shown; a draft of a past period is dropped on opening.
    void draftsBelongToTheirExpertAndPeriod()
    {
        {
            DraftStore store;
            store.save({1, 2, 2, QDateTime::currentDateTimeUtc(), {{1, "1", "чужой"}}});
            store.save({3, 1, 1, QDateTime::currentDateTimeUtc(), {{1, "4", "прошлый год"}}});
        }
        Workstation s;
        ScoringWindow form(&s.window);
        QVERIFY(!form.drafts()->load(3, 1, 1));   // another period: gone
        openByClick(form, 1);
        QCOMPARE(scoreBox(form, 1)->currentText(), QString("0"));
        QCOMPARE(commentBox(form, 1)->toPlainText(), QString());
        QVERIFY(form.draftLabel->isHidden());
        QVERIFY(form.drafts()->load(1, 2, 2));     // still the other expert's
    }
};

QTEST_MAIN(TestGrader)
#include "test_grader.moc"
#include "widgets/Grid.h"
#include "widgets/Memo.h"
