// Beyond one sheet at a time: the kept sheets saved together, and the expert's scoring of each
// task beside the other experts'. Real widgets (offscreen), real keys, the real database.
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QTableWidget>
#include <QtTest>

#include "Session.h"
#include "TestFixture.h"
#include "data/DraftStore.h"
#include "scoring/FiguresWindow.h"
#include "scoring/ScoringWindow.h"

namespace {

constexpr int kPeriod = 2;   // the demo's active period

// A draft of expert 1's as typed earlier: task -> score, comment.
void keepDraft(int work, const QList<DraftTask> &tasks)
{
    DraftStore().save(Draft{work, 1, kPeriod, QDateTime::currentDateTimeUtc(), tasks, {}});
}

QList<int> listedWorks(ScoringWindow &form)
{
    QList<int> ids;
    NamedQuery *q = form.works->query();
    for (int r = 0; r < q->recordCount(); ++r)
        ids << q->value(r, "id").toInt();
    std::sort(ids.begin(), ids.end());
    return ids;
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
        form.works->setFocus();
        for (int row = 0; row < form.works->model()->rowCount(); ++row)
            if (form.works->model()->index(row, 3).data().toInt() == 5)
                form.works->setCurrentIndex(form.works->model()->index(row, 0));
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
            QCOMPARE(table->rowCount(), 4);
            const QString discipline = "Математика 9 класс";
            QCOMPARE(rowTexts(table, 0), QStringList({discipline, "Задание 1. Вычислите значение выражения", "5", "10", "5,00", "100 %",
                                                      "0 %", "10", "2,00", "0 %", "0 %", "",
                                                      "выше остальных: ваших работ 10, остальных 10, разброс остальных 0,63"}));
            QCOMPARE(rowTexts(table, 1), QStringList({discipline, "Задание 2. Решите уравнение", "7", "10", "4,00", "0 %", "0 %", "10",
                                                      "4,50", "0 %", "0 %", "", ""}));
            QCOMPARE(rowTexts(table, 2), QStringList({discipline, "Задание 3. Геометрическая задача", "10", "3", "0,00", "0 %",
                                                      "100 %", "10", "10,00", "100 %", "0 %", "", ""}));
            QCOMPARE(rowTexts(table, 3), QStringList({discipline, "Задание 4. Черновик (не оценивается)", "0", "0", "—", "—", "—",
                                                      "0", "—", "—", "—", "", ""}));
            QCOMPARE(table->item(0, FiguresWindow::Bars)->data(Qt::AccessibleTextRole).toString(),
                     QString("ваш средний 5,00, остальных 2,00, из 5"));
            QCOMPARE(QApplication::focusWidget(), table);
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
