// Beyond one sheet at a time: the kept sheets saved together, and the expert's scoring of each
// task beside the other experts'. Real widgets (offscreen), real keys, the real database.
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QTableWidget>
#include <QtTest>

#include "Session.h"
#include "TestFixture.h"
#include "data/DraftStore.h"
#include "scoring/FiguresWindow.h"
#include "scoring/ScoringTools.h"
#include "scoring/ScoringWindow.h"
#include "widgets/Memo.h"

namespace {

constexpr int kPeriod = 2;   // the demo's active period

// A draft of expert 1's as typed earlier: task -> score, comment.
void keepDraft(int work, const QList<DraftTask> &tasks)
{
    DraftStore().save(Draft{work, 1, kPeriod, QDateTime::currentDateTimeUtc(), tasks, {}});
}

void press(Qt::Key key, Qt::KeyboardModifiers mods = {})
{
    QWidget *target = QApplication::focusWidget();
    QVERIFY(target);
    QTest::keyClick(target, key, mods);
}

// Results of one expert for one task, one a work (works numbered from `firstWork`).
void storeResults(int expert, int task, int firstWork, const QList<int> &scores)
{
    QStringList rows;
    for (int i = 0; i < scores.size(); ++i)
        rows << QString("(1, 2, %1, %2, %3, '', %4)").arg(expert).arg(task).arg(scores[i]).arg(firstWork + i);
    Fixture::exec("INSERT INTO `zet_result` (`educationlListID`, `periodID`, `expertID`, `evalutionsystemID`, `estimate`, "
                  "`commentestimate`, `untestedworkID`) VALUES " + rows.join(", "));
}

// The ids of the tasks whose score box is shown.
QList<int> shownTasks(ScoringWindow &form)
{
    QList<int> out;
    for (QComboBox *box : form.sheetArea->widget()->findChildren<QComboBox *>())
        if (box->isVisibleTo(form.sheetArea->widget()))
            out << box->objectName().section('_', 1).toInt();
    std::sort(out.begin(), out.end());
    return out;
}

// What the focus is in types `text`, as keys.
void type(const QString &text)
{
    typeText(QApplication::focusWidget(), text);
}

FiguresWindow *openFigures(ScoringWindow &form)
{
    press(Qt::Key_I, Qt::ControlModifier);
    return form.findChild<FiguresWindow *>();
}

QStringList rowTexts(QTableWidget *table, int row)
{
    QStringList out;
    for (int column = 0; column < table->columnCount(); ++column)
        out << (table->item(row, column) ? table->item(row, column)->text() : QString());
    return out;
}

} // namespace

class TestMarking : public QObject {
    Q_OBJECT

private slots:
    void init() { Fixture::loadDemo(); }

    // Ctrl+Shift+S saves every listed work whose kept sheet is whole, the one typed on screen
    // included, each as its own save: rows in the database, the draft gone, the work off the
    // list. An incomplete sheet and one stored meanwhile elsewhere stay in their drafts, and the
    // summary says which and why.
    void completeDraftsAreSavedTheRestStay()
    {
        Session s;
        keepDraft(1, {{1, "5", ""}, {2, "7", ""}, {3, "10", ""}, {4, "0", ""}});
        keepDraft(2, {{1, "3", ""}, {2, "7", ""}, {3, "10", ""}, {4, "0", ""}});   // no comment below the maximum
        keepDraft(3, {{1, "5", ""}, {2, "7", ""}, {4, "0", ""}});                  // task 3 never scored
        keepDraft(4, {{5, "6", "Нет обоснования"}, {6, "12", ""}, {7, "15", ""}});
        ScoringWindow form;
        form.show();
        QVERIFY(activate(&form));
        // work 5's sheet typed by keys, not yet kept
        clickWork(form, 5);
        QTRY_COMPARE_WITH_TIMEOUT(form.sheetWork(), 5, 60000);
        press(Qt::Key_1, Qt::AltModifier);
        QTest::keyClicks(QApplication::focusWidget(), "8");
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), "12");
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), "15");
        QCOMPARE(form.totalLabel->text(), QString("Итого: 35 из 35"));
        // work 4's sheet stored meanwhile from another workstation
        Fixture::exec("INSERT INTO `zet_result` (`educationlListID`, `periodID`, `expertID`, `evalutionsystemID`, `estimate`, "
                      "`commentestimate`, `untestedworkID`) VALUES (2, 2, 1, 5, 8, '', 4)");

        press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);

        QCOMPARE(s.platform.texts("warning"), QStringList("Сохранить заполненные оценочные листы: 3? Сохранив результаты "
                                                          "проверки, Вы уже не сможете их изменить."));
        QCOMPARE(s.platform.texts("information"),
                 QStringList("Сохранено работ: 2 из 3 заполненных.\n\nНе сохранены (остаются в черновиках):\n"
                             "MA9, класс 9, код работы 1002 — у задания 1 нет комментария\n"
                             "MA9, класс 9, код работы 1007 — задание 3 не оценено\n"
                             "MA11, класс 11, код работы 1003 — работа уже оценена, повторное сохранение невозможно"));
        QCOMPARE(Fixture::rows("SELECT `untestedworkID`, `evalutionsystemID`, `estimate`, `commentestimate` FROM `zet_result` "
                               "WHERE `untestedworkID`<>4 ORDER BY `untestedworkID`, `evalutionsystemID`"),
                 QStringList({"1|1|5|", "1|2|7|", "1|3|10|", "1|4|0|", "5|5|8|", "5|6|12|", "5|7|15|"}));
        QCOMPARE(Fixture::rows("SELECT `id` FROM `zet_untestedwork` WHERE `checkWork`=1 AND `period_id`=2 ORDER BY `id`"),
                 QStringList({"1", "4", "5"}));
        QCOMPARE(Fixture::rows("SELECT COUNT(*) FROM `zet_result` WHERE `untestedworkID`=4"), QStringList("1"));
        QCOMPARE(DraftStore().works(1, kPeriod), QSet<int>({2, 3, 4}));
        QCOMPARE(listedWorks(form), QList<int>({2, 3, 10}));
        // the sheet on screen went with its save: another work's is open in its place
        QTRY_VERIFY_WITH_TIMEOUT(form.sheetWork() > 0, 60000);
        QVERIFY(form.sheetWork() != 5);
        QVERIFY(form.progressBar->isHidden());
    }

    // "По заданию" with real keys: five works of one discipline, three tasks, each task taken
    // across the works (Ctrl+T from the task the focus is in, Alt+digit for the next task,
    // Ctrl+Down / Ctrl+Up through the discipline's works only). Each work's draft holds its sheet
    // whole, the whole sheet shows it, the scan opens where the task was last found, and
    // "Сохранить заполненные" stores exactly the complete sheets.
    void gradeTaskByTask()
    {
        // works 11 and 12 join the discipline (MA11): five of them, between the other one's in the list
        Fixture::exec("INSERT INTO `zet_untestedwork` (`id`, `user_id`, `educationallistID`, `period_id`, `areas_id`, `bodyFile`, "
                      "`checkWork`) VALUES (11, 1002, 2, 2, 1, 'MA11_2_2_1004.pdf', 0), (12, 1007, 2, 2, 3, 'MA11_2_2_1008.pdf', 0)");
        Session s;
        ScoringWindow form;
        form.show();
        QVERIFY(activate(&form));
        clickWork(form, 10);
        QTRY_COMPARE_WITH_TIMEOUT(form.sheetWork(), 10, 60000);
        press(Qt::Key_1, Qt::AltModifier);
        press(Qt::Key_T, Qt::ControlModifier);
        QVERIFY(form.tools->byTask->isChecked());
        QCOMPARE(shownTasks(form), QList<int>({5}));
        QVERIFY(form.sheet->taskRow->isVisible());
        QCOMPARE(form.sheet->taskProgressLabel->text(), QString("задание 1: оценено 0 из 5"));
        QTRY_COMPARE_WITH_TIMEOUT(form.sheetReadAhead(), 11, 60000);   // the discipline's next, not the list's
        // task 1 across the works, Ctrl+Down passing over the other discipline's; the scan turned
        // to its second page on the first work opens there on the next
        const QList<int> order{10, 11, 12, 4, 5};
        const QStringList first{"8", "8", "8", "5", "8"};
        for (int i = 0; i < order.size(); ++i) {
            QCOMPARE(form.sheetWork(), order[i]);
            QCOMPARE(shownTasks(form), QList<int>({5}));
            type(first[i]);
            if (first[i] != "8") {
                press(Qt::Key_Tab);
                type("Нет вывода формулы");
            }
            if (i == 0) {
                QTRY_COMPARE_WITH_TIMEOUT(form.scanPane->view()->pageCount(), 2, 60000);
                form.sheetArea->widget()->findChild<QComboBox *>("Estimate_5")->setFocus(Qt::TabFocusReason);
                press(Qt::Key_PageDown);
                QTRY_COMPARE(form.scanPane->view()->currentPage(), 1);
            }
            if (i == 1) {
                QTRY_COMPARE_WITH_TIMEOUT(form.scanPane->view()->currentPage(), 1, 60000);
                QTRY_VERIFY_WITH_TIMEOUT(form.scanPane->view()->cachedBytes() > 0, 60000);
                form.resize(1280, 720);   // a look at the mode as the expert has it
                QVERIFY(form.grab().save(QCoreApplication::applicationDirPath() + "/by-task.png"));
            }
            press(Qt::Key_Down, Qt::ControlModifier);
        }
        QCOMPARE(form.sheetWork(), 5);   // the discipline's last: the sheet stays
        QCOMPARE(form.sheet->taskProgressLabel->text(), QString("задание 1: оценено 5 из 5"));
        // task 2 going back up, task 3 down again; work 12's task 3 is left unscored
        press(Qt::Key_2, Qt::AltModifier);
        QCOMPARE(shownTasks(form), QList<int>({6}));
        QCOMPARE(form.sheet->taskProgressLabel->text(), QString("задание 2: оценено 0 из 5"));
        for (int i = order.size() - 1; i >= 0; --i) {
            QCOMPARE(form.sheetWork(), order[i]);
            type("12");
            press(Qt::Key_Up, Qt::ControlModifier);
        }
        QCOMPARE(form.sheetWork(), 10);
        press(Qt::Key_3, Qt::AltModifier);
        for (int i = 0; i < order.size(); ++i) {
            QCOMPARE(form.sheetWork(), order[i]);
            if (order[i] != 12)
                type("15");
            press(Qt::Key_Down, Qt::ControlModifier);
        }
        QCOMPARE(form.sheet->taskProgressLabel->text(), QString("задание 3: оценено 4 из 5"));
        // the whole sheet again: everything typed is there
        press(Qt::Key_T, Qt::ControlModifier);
        QVERIFY(!form.tools->byTask->isChecked());
        QCOMPARE(shownTasks(form), QList<int>({5, 6, 7}));
        QVERIFY(form.sheet->taskRow->isHidden());
        QCOMPARE(form.totalLabel->text(), QString("Итого: 35 из 35"));
        // another discipline's work opens whole; back in this one, the task alone again
        press(Qt::Key_T, Qt::ControlModifier);
        clickWork(form, 1);
        QTRY_COMPARE_WITH_TIMEOUT(form.sheetWork(), 1, 60000);
        QCOMPARE(shownTasks(form), QList<int>({1, 2, 3, 4}));
        QVERIFY(!form.tools->byTask->isChecked());
        clickWork(form, 4);
        QTRY_COMPARE_WITH_TIMEOUT(form.sheetWork(), 4, 60000);
        QCOMPARE(shownTasks(form), QList<int>({7}));
        DraftStore store;
        for (int work : order) {
            const std::optional<Draft> kept = store.load(work, 1, kPeriod);
            QVERIFY(kept);
            QStringList scores;
            for (const DraftTask &t : kept->tasks)
                scores << QString("%1:%2:%3").arg(t.task).arg(t.score, t.comment);
            scores.sort();
            QCOMPARE(scores, QStringList({"5:" + QString(work == 4 ? "5:Нет вывода формулы" : "8:"), "6:12:",
                                          "7:" + QString(work == 12 ? "0" : "15") + ":"}));
        }

        press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(s.platform.texts("information"),
                 QStringList("Сохранено работ: 4 из 4 заполненных.\n\nНе сохранены (остаются в черновиках):\n"
                             "MA11, класс 9, код работы 1007 — у задания 3 нет комментария"));
        QCOMPARE(Fixture::rows("SELECT `untestedworkID`, `evalutionsystemID`, `estimate`, `commentestimate` FROM `zet_result` "
                               "ORDER BY `untestedworkID`, `evalutionsystemID`"),
                 QStringList({"4|5|5|Нет вывода формулы", "4|6|12|", "4|7|15|", "5|5|8|", "5|6|12|", "5|7|15|", "10|5|8|",
                              "10|6|12|", "10|7|15|", "11|5|8|", "11|6|12|", "11|7|15|"}));
        QCOMPARE(store.works(1, kPeriod), QSet<int>({12}));
        QCOMPARE(listedWorks(form), QList<int>({1, 2, 3, 12}));
    }

    // A save the server refuses stops the rest: nothing of either work is stored, both drafts stay,
    // both works stay listed, and the summary says which failed and which were not tried.
    void failureStopsTheRest()
    {
        Fixture::rootSql("DELIMITER //\nCREATE TRIGGER `fail_work1` BEFORE INSERT ON `zet_result` FOR EACH ROW "
                         "BEGIN IF NEW.`untestedworkID`=1 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='lost'; END IF; END//");
        Session s;
        keepDraft(1, {{1, "5", ""}, {2, "7", ""}, {3, "10", ""}, {4, "0", ""}});
        keepDraft(2, {{1, "5", ""}, {2, "7", ""}, {3, "10", ""}, {4, "0", ""}});
        ScoringWindow form;
        form.show();
        QVERIFY(activate(&form));
        press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(s.platform.texts("information"),
                 QStringList("Сохранено работ: 0 из 2 заполненных.\n\nНе сохранены (остаются в черновиках):\n"
                             "MA9, класс 9, код работы 1001 — ошибка при сохранении\n"
                             "MA9, класс 9, код работы 1002 — сохранение прервано"));
        QVERIFY(!s.platform.boxes.last().detail.isEmpty());   // the server's words under the details
        QCOMPARE(Fixture::rows("SELECT COUNT(*) FROM `zet_result`"), QStringList("0"));
        QCOMPARE(Fixture::rows("SELECT COUNT(*) FROM `zet_untestedwork` WHERE `checkWork`=1 AND `period_id`=2"), QStringList("0"));
        QCOMPARE(DraftStore().works(1, kPeriod), QSet<int>({1, 2}));
        QVERIFY(listedWorks(form).contains(1) && listedWorks(form).contains(2));
        QVERIFY(form.progressBar->isHidden());
    }

    // Ctrl+T with no sheet on screen (an expert with nothing listed) leaves the sheet whole.
    void oneTaskNeedsASheet()
    {
        Session s(3);
        ScoringWindow form;
        form.show();
        QVERIFY(activate(&form));
        QCOMPARE(listedWorks(form), QList<int>());
        form.works->setFocus();
        press(Qt::Key_T, Qt::ControlModifier);
        QVERIFY(!form.tools->byTask->isChecked());
        QCOMPARE(form.sheet->onlyTask(), 0);
    }

    // Nothing whole among the drafts: nothing is asked and nothing saved, and the summary says why.
    void nothingWholeSavesNothing()
    {
        Session s;
        keepDraft(3, {{1, "5", ""}});
        ScoringWindow form;
        form.show();
        QVERIFY(activate(&form));
        press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(s.platform.texts("warning"), QStringList());
        QCOMPARE(s.platform.texts("information"),
                 QStringList("Сохранено работ: 0 из 0 заполненных.\n\nНе сохранены (остаются в черновиках):\n"
                             "MA9, класс 9, код работы 1007 — задание 4 не оценено"));
        QCOMPARE(Fixture::rows("SELECT COUNT(*) FROM `zet_result`"), QStringList("0"));
    }

    // Ctrl+I: each task of the expert's disciplines with the expert's figures beside the other
    // experts'; a task is marked only when the means are apart by more than the others' standard
    // deviation with ten works or more on both sides.
    void figuresBesideTheOthers()
    {
        storeResults(1, 1, 100, QList<int>(10, 5));                          // mean 5
        storeResults(2, 1, 200, {1, 2, 3, 2, 1, 2, 3, 2, 2, 2});             // mean 2, spread 0.63: marked
        storeResults(1, 2, 100, QList<int>(10, 4));                          // mean 4
        storeResults(2, 2, 200, {3, 6, 3, 6, 3, 6, 3, 6, 3, 6});             // mean 4.5, spread 1.5: not
        storeResults(1, 3, 100, {0, 0, 0});                                  // three works tell nothing
        storeResults(3, 3, 200, QList<int>(10, 10));
        storeResults(2, 8, 300, QList<int>(10, 6));                          // a discipline not the expert's
        {
            Session s;
            ScoringWindow form;
            form.show();
            QVERIFY(activate(&form));
            FiguresWindow *figures = openFigures(form);
            QVERIFY(figures);
            QTRY_VERIFY_WITH_TIMEOUT(figures->table->isVisible(), 60000);
            QTableWidget *table = figures->table;
            // the discipline's row, then its tasks: the expert's figure beside the others' of each
            QCOMPARE(table->rowCount(), 5);
            QCOMPARE(table->item(0, FiguresWindow::Title)->text(), QString("Математика 9 класс"));
            QCOMPARE(rowTexts(table, 1), QStringList({"Задание 1. Вычислите значение выражения", "5", "", "выше остальных (работ 10 и 10)",
                                                      "10", "10", "5,00", "2,00", "0,63", "100 %", "0 %", "0 %", "0 %"}));
            QCOMPARE(rowTexts(table, 2), QStringList({"Задание 2. Решите уравнение", "7", "", "", "10", "10", "4,00", "4,50", "1,50",
                                                      "0 %", "0 %", "0 %", "0 %"}));
            QCOMPARE(rowTexts(table, 3), QStringList({"Задание 3. Геометрическая задача", "10", "", "", "3", "10", "0,00", "10,00",
                                                      "0,00", "0 %", "100 %", "100 %", "0 %"}));
            QCOMPARE(rowTexts(table, 4), QStringList({"Задание 4. Черновик (не оценивается)", "0", "", "", "0", "0", "—", "—", "—",
                                                      "—", "—", "—", "—"}));
            QCOMPARE(table->item(1, FiguresWindow::Bars)->data(Qt::AccessibleTextRole).toString(),
                     QString("ваш средний 5,00, остальных 2,00, из 5"));
            QCOMPARE(QApplication::focusWidget(), table);
        QVERIFY(figures->grab().save(QCoreApplication::applicationDirPath() + "/my-figures.png"));
            press(Qt::Key_Escape);
            QTRY_VERIFY(!form.findChild<FiguresWindow *>());
        }
        // an expert with nothing stored yet is told so
        Session other(2);
        ScoringWindow second;
        second.show();
        QVERIFY(activate(&second));
        Fixture::exec("DELETE FROM `zet_result` WHERE `expertID`=2");
        FiguresWindow *none = openFigures(second);
        QVERIFY(none);
        QTRY_COMPARE_WITH_TIMEOUT(none->stateLabel->text(),
                                  QString("В текущем периоде у вас ещё нет сохранённых оценок: сравнивать пока не с чем."), 60000);
        QVERIFY(none->table->isHidden());
    }
};

QTEST_MAIN(TestMarking)
#include "test_marking.moc"
