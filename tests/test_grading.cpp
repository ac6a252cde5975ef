// The grading loop with real widgets (offscreen) and the real database: the expert's subject
// areas and the scoring of works.
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QToolButton>
#include <QLabel>
#include <QMdiArea>
#include <QProgressBar>
#include <QProcess>
#include <QTimer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include "Session.h"
#include "TestFixture.h"
#include "data/Statements.h"
#include "appeals/AppealsWindow.h"
#include "app/MainWindow.h"
#include "login/NetworkDialog.h"
#include "data/DataModule.h"
#include "data/DraftStore.h"
#include "scoring/ScoringWindow.h"
#include "widgets/Memo.h"
#include "profile/SubjectAreasWindow.h"

namespace {

QStringList tickedNames(SubjectAreasWindow &form)
{
    QStringList out;
    for (QCheckBox *box : form.checkBoxes())
        if (box->isChecked())
            out << box->objectName();
    return out;
}

QStringList storedChoice(int user = 1)
{
    return Fixture::rows(QString("SELECT `educationListID`, `periodsID` FROM `zet_userseducation` WHERE `usersID`=%1 "
                                 "ORDER BY `educationListID`").arg(user));
}

// Another session, as root over the socket, running `sql` (its output unbuffered, no headers).
void startAsRoot(QProcess &session, const QString &sql)
{
    session.start("mariadb", {"--no-defaults", "-uroot", "--unbuffered", "-N", "--socket=" + qEnvironmentVariable("VARDEX_TEST_DB_SOCKET"), "sorev", "-e", sql});
}

template <class W>
W *sheetControl(ScoringWindow &form, const QString &name)
{
    return form.sheetArea->widget()->findChild<W *>(name);
}

void setScore(ScoringWindow &form, int task, const QString &score, const QString &comment = {})
{
    sheetControl<QComboBox>(form, QString("Estimate_%1").arg(task))->setEditText(score);
    sheetControl<Memo>(form, QString("commentMemo_%1").arg(task))->setPlainText(comment);
}

// Work 2 opened by a click and its sheet typed: a task below its maximum with its comment.
void typeWorkTwo(ScoringWindow &form)
{
    clickWork(form, 2);
    setScore(form, 1, "3", "Неполное решение");
    setScore(form, 2, "7");
    setScore(form, 3, "10");
}

// Every task of discipline 1 (works 1, 2 and 3) at its maximum: a sheet that saves as it stands.
void fullMarks(ScoringWindow &form)
{
    setScore(form, 1, "5");
    setScore(form, 2, "7");
    setScore(form, 3, "10");
}

QStringList results()
{
    return Fixture::rows("SELECT `educationlListID`, `periodID`, `expertID`, `evalutionsystemID`, `estimate`, "
                         "`commentestimate`, `untestedworkID` FROM `zet_result` ORDER BY `id`");
}

} // namespace

class TestGrading : public QObject {
    Q_OBJECT

private slots:
    void init() { Fixture::loadDemo(); }

    // ---- subject areas ----

    void subjectAreasShowAndSave()
    {
        Fixture::exec("INSERT INTO `zet_userseducation` (`usersID`, `educationListID`, `periodsID`) VALUES (1, 3, 1), (1, 99, 1)");
        Workstation s;
        MainThreadStatements windowThread;   // read and saved off the window's thread
        s.window.item(MenuItem::SubjectAreas)->trigger();
        SubjectAreasWindow *form = openWindow<SubjectAreasWindow>();
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), QString("Выбор предметной области, в которой Вы являетесь экспертом"));
        QStringList captions, names;
        for (QCheckBox *box : form->checkBoxes())
            captions << box->text(), names << box->objectName();
        QCOMPARE(captions, QStringList({"История", "Математика", "Русский язык", "Физика"}));
        QCOMPARE(names, QStringList({"checkSorev_4", "checkSorev_1", "checkSorev_3", "checkSorev_2"}));
        QCOMPARE(form->checkBoxes().first()->toolTip(), QString("Выбрать предметную область: История"));
        // rows of any period count; an id without a subject area ticks nothing
        QCOMPARE(tickedNames(*form), QStringList({"checkSorev_1", "checkSorev_3", "checkSorev_2"}));

        // nothing ticked: refused, nothing changes
        form->clearAllButton->click();
        form->saveButton->click();
        QCOMPARE(s.platform.texts("information"), QStringList("Не выбрана предметная область"));
        QCOMPARE(storedChoice(), QStringList({"1|2", "2|2", "3|1", "99|1"}));

        // exactly the ticked ids, all with the active period
        form->findChild<QCheckBox *>("checkSorev_4")->click();
        form->findChild<QCheckBox *>("checkSorev_2")->click();
        form->saveButton->click();
        QCOMPARE(s.platform.texts("information").last(), QString("Данные сохранены"));
        QCOMPARE(storedChoice(), QStringList({"2|2", "4|2"}));
        QCOMPARE(storedChoice(2), QStringList());   // other experts untouched
        QCOMPARE(windowThread.sent, QStringList());

        // reopening shows the saved ticks; select all stores every subject area
        form->closeWindow();
        QVERIFY(!openWindow<SubjectAreasWindow>());
        s.window.item(MenuItem::SubjectAreas)->trigger();
        QCOMPARE(tickedNames(*openWindow<SubjectAreasWindow>()), QStringList({"checkSorev_4", "checkSorev_2"}));
        openWindow<SubjectAreasWindow>()->selectAllButton->click();
        openWindow<SubjectAreasWindow>()->saveButton->click();
        QCOMPARE(storedChoice(), QStringList({"1|2", "2|2", "3|2", "4|2"}));
        QVERIFY(s.platform.texts("error").isEmpty());
    }

    void subjectAreasFailedSaveKeepsChoice()
    {
        Fixture::rootSql("CREATE TRIGGER `fail_choice` BEFORE INSERT ON `zet_userseducation` FOR EACH ROW "
                      "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='disk full'");
        Session s;
        SubjectAreasWindow form;
        form.selectAllButton->click();
        form.saveButton->click();
        QCOMPARE(s.platform.texts("error"), QStringList("При сохранении возникла ошибка"));
        QVERIFY(s.platform.boxes.last().detail.contains("disk full"));   // the reason, under the details
        QVERIFY(s.platform.texts("information").isEmpty());
        QCOMPARE(storedChoice(), QStringList({"1|2", "2|2"}));
        QCOMPARE(form.checkBoxes().size(), 4);   // the ticks stay for another try
        QCOMPARE(tickedNames(form).size(), 4);
    }

    // The server restarted between two commands: a read, a transaction that starts, or an answer
    // (an update that may be sent twice) goes through on a new connection.
    void lostConnectionBetweenCommands()
    {
        Session s;
        AppealsWindow appeals;   // opened before the subject areas change its lists
        appeals.show();
        Fixture::restartDatabase();
        SubjectAreasWindow form;
        QCOMPARE(form.checkBoxes().size(), 4);
        QVERIFY(s.platform.boxes.isEmpty());
        Fixture::restartDatabase();
        form.selectAllButton->click();
        form.saveButton->click();
        QCOMPARE(s.platform.texts("information"), QStringList("Данные сохранены"));
        QCOMPARE(storedChoice(), QStringList({"1|2", "2|2", "3|2", "4|2"}));

        auto *answer = appeals.claimsArea->widget()->findChild<Memo *>();
        QVERIFY(answer);
        answer->setPlainText("Ответ");
        Fixture::restartDatabase();
        appeals.saveButton->click();
        QVERIFY(s.platform.texts("toplevel").isEmpty());
        QCOMPARE(s.platform.texts("information").last(), QString("Сохранение завершено"));
        QCOMPARE(Fixture::scalar("SELECT COUNT(*) FROM `zet_appeal` WHERE `answerСlaim`='Ответ'").toInt(), 1);
    }

    // ---- scoring ----

    void worksListAndSheet()
    {
        Workstation s;
        QVERIFY(QTest::qWaitForWindowActive(&s.window));
        s.window.item(MenuItem::Scoring)->trigger();
        ScoringWindow *form = openWindow<ScoringWindow>();
        QVERIFY(form);
        QCOMPARE(listedWorks(*form), QList<int>({1, 2, 3, 4, 5, 10}));
        // the list has the keys and stands on its first row, whose sheet is open
        QVERIFY(form->works->hasFocus());
        QTRY_COMPARE(form->sheetWork(), 1);
        QVERIFY(form->progressBar->isHidden());

        clickWork(*form, 2);
        QCOMPARE(form->sheetWork(), 2);
        clickWork(*form, 1);
        QCOMPARE(form->sheetWork(), 1);
        QVERIFY(form->saveButton->isEnabled());
        // on screen by ascending task id, six controls per task in their order (the score box in a
        // row with its maximum)
        QStringList order;
        auto *layout = form->sheetArea->widget()->layout();
        for (int i = 0; i < layout->count(); ++i)
            if (QWidget *w = layout->itemAt(i)->widget())
                order << w->objectName();
        QStringList expected;
        for (int task : {1, 2, 3, 4})
            for (const char *prefix : {"title_", "comment1_", "scoreRow_", "comment2_", "commentMemo_", "MyShape_"})
                expected << prefix + QString::number(task);
        QCOMPARE(order, expected);
        QCOMPARE(sheetControl<QLabel>(*form, "title_2")->text(), QString("Задание 2. Решите уравнение"));
        auto *score3 = sheetControl<QComboBox>(*form, "Estimate_3");
        QCOMPARE(score3->count(), 11);
        QCOMPARE(score3->currentText(), QString("0"));
        QCOMPARE(sheetControl<QLabel>(*form, "maxEstimate_3")->text(), QString("из 10"));
        QCOMPARE(sheetControl<QComboBox>(*form, "Estimate_4")->count(), 1);   // a 0-point task offers only "0"
        auto *memo = sheetControl<Memo>(*form, "commentMemo_1");
        memo->setPlainText(QString(600, QChar(0x0436)));
        QCOMPARE(memo->toPlainText().size(), 500);

        // another click replaces the sheet
        clickWork(*form, 4);
        QCOMPARE(form->sheetWork(), 4);
        QVERIFY(!sheetControl<QComboBox>(*form, "Estimate_1"));
        QVERIFY(sheetControl<QComboBox>(*form, "Estimate_5"));

        // sorting by a title click keeps the rows and orders them by that field
        const QStringList statement = form->works->query()->sql();
        clickTitle(form->works, 2);
        QCOMPARE(form->works->query()->sql(), statement);   // sorted in memory, not re-read
        QCOMPARE(form->works->query()->value(0, "user_id").toInt(), 1001);
        QVERIFY(form->works->isColumnHidden(3));   // the work's id stays hidden after a re-read
        QCOMPARE(form->works->model()->headerData(1, Qt::Horizontal).toString(), QString("Класс"));
        QCOMPARE(listedWorks(*form), QList<int>({1, 2, 3, 4, 5, 10}));
    }

    // The checks before anything is written: per row the scores and comments of tasks 1..4 of
    // work 1 (maximums 5, 7, 10, 0), the message and where the focus goes.
    void sheetChecks_data()
    {
        QTest::addColumn<QStringList>("scores");
        QTest::addColumn<QStringList>("comments");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        const QString noComment = "У задания, оцененного не на максимальный балл, отсутствует комментарий. "
                                  "Необходимо обосновать свое решение";
        QTest::newRow("all at maximum, no comments") << QStringList({"5", "7", "10", "0"}) << QStringList({"", "", "", ""})
                                                     << "Данные сохранены" << "";
        QTest::newRow("below maximum without comment") << QStringList({"4", "7", "10", "0"}) << QStringList({"", "", "", ""})
                                                       << noComment << "commentMemo_1";
        QTest::newRow("comment of blanks counts") << QStringList({"4", "7", "10", "0"}) << QStringList({"   ", "", "", ""})
                                                  << "Данные сохранены" << "";
        QTest::newRow("two failing: the higher id first") << QStringList({"0", "7", "3", "0"}) << QStringList({"", "", "", ""})
                                                          << noComment << "commentMemo_3";
        QTest::newRow("above maximum") << QStringList({"5", "7", "11", "0"}) << QStringList({"", "", "", ""})
                                       << "Оценка за задание должна быть целым числом от 0 до 10" << "Estimate_3";
        QTest::newRow("negative") << QStringList({"-1", "7", "10", "0"}) << QStringList({"x", "", "", ""})
                                  << "Оценка за задание должна быть целым числом от 0 до 5" << "Estimate_1";
        QTest::newRow("not a number") << QStringList({"5", "7,5", "10", "0"}) << QStringList({"", "x", "", ""})
                                      << "Оценка за задание должна быть целым числом от 0 до 7" << "Estimate_2";
        QTest::newRow("0-point task above 0") << QStringList({"5", "7", "10", "1"}) << QStringList({"", "", "", ""})
                                              << "Оценка за задание должна быть целым числом от 0 до 0" << "Estimate_4";
    }
    void sheetChecks()
    {
        QFETCH(QStringList, scores);
        QFETCH(QStringList, comments);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        Session s;
        ScoringWindow form;
        form.show();
        clickWork(form, 1);
        for (int task = 1; task <= 4; ++task)
            setScore(form, task, scores[task - 1], comments[task - 1]);
        form.saveButton->click();
        QCOMPARE(s.platform.texts("information"), QStringList(message));
        const bool saved = message == "Данные сохранены";
        QCOMPARE(Fixture::scalar("SELECT COUNT(*) FROM `zet_result`").toInt(), saved ? 4 : 0);
        QCOMPARE(Fixture::scalar("SELECT `checkWork` FROM `zet_untestedwork` WHERE `id`=1").toInt(), saved ? 1 : 0);
        if (!saved) {
            QCOMPARE(form.focusWidget()->objectName(), focus);
            QCOMPARE(form.sheetWork(), 1);   // the sheet stays as typed
            // the refused task is framed in red until its box changes
            QWidget *box = form.focusWidget();
            QVERIFY(box->styleSheet().contains("red"));
            if (auto *memo = qobject_cast<Memo *>(box))
                memo->setPlainText("Обоснование");
            else
                static_cast<QComboBox *>(box)->setEditText("0");
            QVERIFY(box->styleSheet().isEmpty());
        }
    }

    // The sheet is the current row's: mouse, arrow keys and Enter move it, and a line above it
    // names the work. Clicking the row of the sheet on screen keeps what was typed.
    void sheetFollowsTheCurrentRow()
    {
        Session s;
        ScoringWindow form;
        QVERIFY(activate(&form));
        NamedQuery *list = form.works->query();
        clickWork(form, list->value(0, "id").toInt());
        QCOMPARE(form.sheetWork(), list->value(0, "id").toInt());
        QCOMPARE(form.workLabel->text(), QString("Работа: %1, класс %2, код работы %3")
                                             .arg(list->value(0, "PrefixEncrypt").toString(),
                                                  list->value(0, "classStudy").toString(),
                                                  list->value(0, "user_id").toString()));
        auto *memo = form.sheetArea->widget()->findChild<Memo *>();
        memo->setPlainText("набрано");
        clickWork(form, form.sheetWork());   // the same row again: the sheet stays as typed
        QCOMPARE(form.sheetArea->widget()->findChild<Memo *>(), memo);
        QCOMPARE(memo->toPlainText(), QString("набрано"));
        QTest::keyClick(form.works, Qt::Key_Down);
        QCOMPARE(form.sheetWork(), list->value(1, "id").toInt());
        QVERIFY(form.workLabel->text().endsWith("код работы " + list->value(1, "user_id").toString()));
        QTest::keyClick(form.works, Qt::Key_Up);
        QTest::keyClick(form.works, Qt::Key_Return);
        QCOMPARE(form.sheetWork(), list->value(0, "id").toInt());
        QCOMPARE(form.works->currentIndex().row(), 0);
    }

    // Tab goes task by task as shown, score then comment, out of the list and on to "Сохранить";
    // a Tab in a comment moves on instead of typing a tab.
    void tabGoesTaskByTask()
    {
        Session s;
        ScoringWindow form;
        QVERIFY(activate(&form));
        clickWork(form, 1);
        form.works->setFocus();
        QStringList visited;
        for (int i = 0; i < 9; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *w = QApplication::focusWidget();
            while (w && w->objectName().isEmpty() && w->parentWidget())
                w = w->parentWidget();   // the line edit inside a score box
            visited << (w ? w->objectName() : QString());
        }
        QCOMPARE(visited, QStringList({"Estimate_1", "commentMemo_1", "Estimate_2", "commentMemo_2", "Estimate_3",
                                       "commentMemo_3", "Estimate_4", "commentMemo_4", "BitBtn1"}));
        QVERIFY(!sheetControl<Memo>(form, "commentMemo_1")->toPlainText().contains('\t'));
    }

    // Scrolling the sheet over a score box scrolls; the score changes only in the focused box.
    void wheelScrollsTheSheet()
    {
        Session s;
        ScoringWindow form;
        form.resize(918, 400);
        QVERIFY(activate(&form));
        clickWork(form, 1);
        auto *score = sheetControl<QComboBox>(form, "Estimate_1");
        setScore(form, 1, "3");
        form.works->setFocus();
        QScrollBar *bar = form.sheetArea->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);   // once the new sheet is laid out
        const int before = bar->value();
        wheel(score);
        QCOMPARE(score->currentText(), QString("3"));
        QVERIFY(bar->value() > before);
    }

    // A sheet is saved only for the expert who opened it: not after a failed login (nobody),
    // not under another expert; nothing is written.
    void sheetOfAnotherSessionIsRefused()
    {
        Workstation s;
        ScoringWindow form;
        form.show();
        clickWork(form, 1);
        for (int task = 1; task <= 4; ++task)
            setScore(form, task, QStringList({"5", "7", "10", "0"})[task - 1]);
        // a failed second login logs the expert out
        s.platform.onDialog = [](QDialog &d) {
            d.findChild<QLineEdit *>("Edit1")->setText("expert@vetlan.test");
            d.findChild<QLineEdit *>("Edit2")->setText("wrong");
            return int(QDialog::Accepted);
        };
        s.window.item(MenuItem::Login)->trigger();
        QCOMPARE(s.data.session.expertId, -1);
        form.saveButton->click();
        const QString refused = "Оценочный лист открыт другим пользователем. Откройте работу заново.";
        QCOMPARE(s.platform.texts("information"), QStringList(refused));
        s.data.session.expertId = 2;
        form.saveButton->click();
        QCOMPARE(s.platform.texts("information"), QStringList({refused, refused}));
        QCOMPARE(Fixture::scalar("SELECT COUNT(*) FROM `zet_result`").toInt(), 0);
        QCOMPARE(Fixture::scalar("SELECT `checkWork` FROM `zet_untestedwork` WHERE `id`=1").toInt(), 0);

        // the subject areas of nobody are not saved either
        s.data.session.expertId = 1;
        SubjectAreasWindow areas;
        s.data.session.expertId = -1;
        areas.selectAllButton->click();
        areas.saveButton->click();
        QCOMPARE(s.platform.texts("error").last(), QString("Пользователь не авторизован. Выполните вход и откройте окно заново."));
        QCOMPARE(storedChoice(-1), QStringList());
        QCOMPARE(storedChoice(), QStringList({"1|2", "2|2"}));
    }

    // A result row without its work (a site's column may allow NULL) hides no work from the list.
    void resultWithoutWorkHidesNothing()
    {
        Fixture::exec("ALTER TABLE `zet_result` MODIFY `untestedworkID` INT NULL");
        const auto restore = qScopeGuard([] {
            Fixture::exec("DELETE FROM `zet_result` WHERE `untestedworkID` IS NULL");
            Fixture::exec("ALTER TABLE `zet_result` MODIFY `untestedworkID` INT NOT NULL");
        });
        Fixture::exec("INSERT INTO `zet_result` (`educationlListID`, `periodID`, `expertID`, `evalutionsystemID`, `estimate`, "
                      "`untestedworkID`) VALUES (1, 2, 1, 1, 3, NULL)");
        Session s;
        ScoringWindow form;
        QCOMPARE(listedWorks(form), QList<int>({1, 2, 3, 4, 5, 10}));
    }

    // A task title that looks like markup is shown as text, in its caption and in its hint.
    void taskTitleStaysPlain()
    {
        const QString title = "<h1 style=\"color:red\">Апелляция удовлетворена</h1><img src=\"/dev/zero\">";
        Fixture::exec("UPDATE `zet_evaluationsystem` SET `titletask`='" + title + "' WHERE `id`=1");
        Session s;
        ScoringWindow form;
        form.show();
        clickWork(form, 1);
        auto *caption = sheetControl<QLabel>(form, "title_1");
        QCOMPARE(caption->textFormat(), Qt::PlainText);
        QCOMPARE(caption->text(), title);
        QVERIFY(caption->toolTip().contains("&lt;h1"));   // escaped: the hint shows the text, not a heading
        QVERIFY(!caption->toolTip().contains("<img"));
    }

    // Damaged tasks from the database: a maximum past any real one is refused for its task (no list
    // of two billion scores), the rest of the sheet works and the save says why it cannot; a title
    // of a megabyte is shown cut, whole on a click; a sheet of nearly as many tasks as a sheet
    // holds reads in order.
    void damagedTasks()
    {
        Fixture::exec("UPDATE `zet_evaluationsystem` SET `maxestimation`=2147483647 WHERE `id`=2");
        // a centre's column may hold far more than ours
        Fixture::exec("ALTER TABLE `zet_evaluationsystem` MODIFY `titletask` MEDIUMTEXT NOT NULL");
        const auto restore = qScopeGuard([] {
            Fixture::exec("DELETE FROM `zet_evaluationsystem`");
            Fixture::exec("ALTER TABLE `zet_evaluationsystem` MODIFY `titletask` VARCHAR(512) NOT NULL");
        });
        Fixture::exec("UPDATE `zet_evaluationsystem` SET `titletask`=REPEAT('Длинное задание ', 65536) WHERE `id`=3");
        const QString whole = QString("Длинное задание ").repeated(65536);
        Session s;
        ScoringWindow form;
        form.show();
        clickWork(form, 1);
        auto *damaged = sheetControl<QComboBox>(form, "Estimate_2");
        QVERIFY(!damaged->isEnabled());
        QCOMPARE(damaged->count(), 1);
        QCOMPARE(sheetControl<QLabel>(form, "maxEstimate_2")->text(),
                 QString("максимальный балл 2147483647 недопустим (больше 1000): задание нельзя оценить, сообщите администратору"));
        QCOMPARE(sheetControl<QComboBox>(form, "Estimate_1")->count(), 6);
        QApplication::processEvents();   // laid out, as the expert sees it
        QVERIFY(form.grab().save(QCoreApplication::applicationDirPath() + "/damaged-tasks.png"));   // to look at
        auto *title = sheetControl<QLabel>(form, "title_3");
        QVERIFY(title->text().endsWith("…"));
        QVERIFY(title->text().size() <= 2001);
        QString shown;
        s.platform.onDialog = [&](QDialog &d) {
            shown = d.findChild<QPlainTextEdit *>()->toPlainText();
            return int(QDialog::Rejected);
        };
        QTest::mouseClick(title, Qt::LeftButton);
        QCOMPARE(shown, whole);
        setScore(form, 1, "5");
        setScore(form, 3, "10");
        form.saveButton->click();
        QCOMPARE(s.platform.texts("information"),
                 QStringList("Работу нельзя сохранить: у задания «Задание 2. Решите уравнение» максимальный балл 2147483647 "
                             "недопустим (больше 1000): задание нельзя оценить, сообщите администратору. Оценки остальных "
                             "заданий сохранены в черновике."));
        QCOMPARE(results(), QStringList());

        QStringList tasks;
        for (int i = 0; i < 290; ++i)
            tasks << QString("(%1, 2, 1, 3, 'Задание %1')").arg(100 + i);
        Fixture::exec("INSERT INTO `zet_evaluationsystem` (`id`, `periodID`, `educationlListID`, `maxestimation`, `titletask`) VALUES "
                      + tasks.join(','));
        clickWork(form, 2);
        clickWork(form, 1);
        QStringList titles;
        for (QLabel *l : form.sheetArea->widget()->findChildren<QLabel *>(QRegularExpression("^title_")))
            titles << l->objectName();
        QCOMPARE(titles.size(), 294);
        // on screen by ascending task, from the top
        auto *first = sheetControl<QWidget>(form, "title_1"), *last = sheetControl<QWidget>(form, "title_389");
        QVERIFY(first->y() < sheetControl<QWidget>(form, "Estimate_1")->parentWidget()->y());
        QVERIFY(first->y() < last->y());
        QVERIFY(sheetControl<QWidget>(form, "title_100")->y() < sheetControl<QWidget>(form, "title_101")->y());
    }

    // A task worth more than a hundred points is scored by typing its score (no list of choices),
    // from 0 to its maximum, and saved as any other.
    void taskAboveAHundredPoints()
    {
        Fixture::exec("UPDATE `zet_evaluationsystem` SET `maxestimation`=120 WHERE `id`=1");
        Session s;
        ScoringWindow form;
        QVERIFY(activate(&form));
        clickWork(form, 1);
        auto *box = sheetControl<QComboBox>(form, "Estimate_1");
        QVERIFY(box->isEnabled());
        QCOMPARE(box->count(), 0);
        QCOMPARE(sheetControl<QLabel>(form, "maxEstimate_1")->text(), QString("из 120"));
        box->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(box, "1190");   // the last digit would pass the maximum: refused at the key
        QCOMPARE(box->currentText(), QString("119"));
        setScore(form, 1, box->currentText(), "Нет ответа в пункте б");
        setScore(form, 2, "7");
        setScore(form, 3, "10");
        QTest::keyClick(box, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(s.platform.texts("information"), QStringList("Данные сохранены"));
        QVERIFY(results().contains("1|2|1|1|119|Нет ответа в пункте б|1"));
    }

    // The list's own order puts classes by number: 9 before 11, not as texts.
    void classesByNumber()
    {
        Session s;
        ScoringWindow form;
        form.show();
        NamedQuery *q = form.works->query();
        QStringList classes;
        for (int r = 0; r < q->recordCount(); ++r)
            classes << q->value(r, "classStudy").toString();
        QCOMPARE(classes, QStringList({"9", "9", "9", "9", "11", "11"}));
    }

    // A refused task out of view is brought into view.
    void refusedTaskIsShown()
    {
        Session s;
        ScoringWindow form;
        form.resize(918, 400);
        form.show();
        clickWork(form, 1);
        setScore(form, 2, "7");
        setScore(form, 3, "10");
        setScore(form, 1, "9");   // task 1 is at the top; scroll to the bottom first
        form.sheetArea->verticalScrollBar()->setValue(form.sheetArea->verticalScrollBar()->maximum());
        form.saveButton->click();
        auto *box = sheetControl<QComboBox>(form, "Estimate_1");
        const QRect inViewport(box->mapTo(form.sheetArea->viewport(), QPoint(0, 0)), box->size());
        QVERIFY2(form.sheetArea->viewport()->rect().contains(inViewport),
                 qPrintable(QString("box at %1,%2 %3x%4 in %5x%6").arg(inViewport.x()).arg(inViewport.y()).arg(inViewport.width())
                                .arg(inViewport.height()).arg(form.sheetArea->viewport()->width()).arg(form.sheetArea->viewport()->height())));

        // a missing comment: the whole task comes into view, its title, score and comment, also
        // when the view has little more room than the task
        setScore(form, 1, "1");
        setScore(form, 2, "7");
        setScore(form, 3, "10");
        QRect task;
        for (int pass = 0; pass < 3; ++pass) {   // a narrower view wraps the texts: measure again
            task = QRect();
            for (QWidget *w : form.sheetArea->widget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
                if (w->objectName().section('_', 1) == "1")
                    task |= w->geometry();
            form.resize(form.width(), form.height() - form.sheetArea->viewport()->height() + task.height() + 16);
            QApplication::processEvents();
        }
        form.sheetArea->verticalScrollBar()->setValue(form.sheetArea->verticalScrollBar()->maximum());
        form.saveButton->click();
        for (const char *name : {"title_1", "Estimate_1", "commentMemo_1"}) {
            auto *w = sheetControl<QWidget>(form, name);
            const QRect shown(w->mapTo(form.sheetArea->viewport(), QPoint(0, 0)), w->size());
            QVERIFY2(form.sheetArea->viewport()->rect().contains(shown),
                     qPrintable(QString("%1 %2,%3 %4x%5 in %6 task %7").arg(name).arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height()).arg(form.sheetArea->viewport()->height()).arg(task.height())));
        }
    }

    // A comment the centre's table cannot hold (its character set is narrower than ours) is
    // refused before anything is written, naming the characters, with the focus in its box.
    void textTheColumnCannotHold()
    {
        Session s;
        ScoringWindow form;
        form.show();
        QVERIFY(activate(&form));
        clickWork(form, 1);
        const QString comment = "x₂ ≠ 😀 ё";
        setScore(form, 1, "3", comment);
        setScore(form, 2, "7");
        setScore(form, 3, "10");
        form.saveButton->click();
        const QString refused = Fixture::unholdable(comment);
        if (refused.isEmpty()) {
            QCOMPARE(s.platform.texts("information"), QStringList("Данные сохранены"));
            QCOMPARE(Fixture::scalar("SELECT `commentestimate` FROM `zet_result` WHERE `evalutionsystemID`=1").toString(), comment);
            return;
        }
        QCOMPARE(s.platform.texts("error"), QStringList(unstorableMessage(refused)));
        QCOMPARE(QApplication::focusWidget(), sheetControl<QWidget>(form, "commentMemo_1"));
        QCOMPARE(Fixture::scalar("SELECT COUNT(*) FROM `zet_result`").toInt(), 0);
        QCOMPARE(Fixture::scalar("SELECT `checkWork` FROM `zet_untestedwork` WHERE `id`=1").toInt(), 0);
    }

    // The link breaks at the commit of a save, or the server refuses the commit (a cluster node
    // cut off from the others, which may have sent it to them first): the message says what the
    // database holds, and a save that did not land can be repeated.
    void linkBreaksAtTheCommit_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("stored");
        QTest::newRow("commit lost") << "lost" << false;
        QTest::newRow("answer lost") << "reply" << true;
        QTest::newRow("answer lost, server away") << "reply-away" << true;
        QTest::newRow("commit refused, kept") << "refused" << true;
        QTest::newRow("commit refused, not kept") << "refused-rolled-back" << false;
        // a cluster node that rolled the save back for another node's commit yet answered it done:
        // the sheet read after the commit is not there, and the save is run again
        QTest::newRow("rolled back, told done") << "rolled-back-told-done" << true;
        // the commit done and answered, the read after it refused: not a failure, it is asked
        QTest::newRow("read after the commit refused") << "read-after-commit-refused" << true;
    }
    void linkBreaksAtTheCommit()
    {
        QFETCH(QString, mode);
        QFETCH(bool, stored);
        CutProxy proxy;
        Session s(proxy.config(), 1);
        ScoringWindow form;
        form.show();
        typeWorkTwo(form);
        proxy.arm(mode);
        form.saveButton->click();
        QVERIFY(proxy.fired());
        const QString count = "SELECT COUNT(*) FROM `zet_result` WHERE `untestedworkID`=2";
        if (mode == "reply-away") {
            // stored, but the server cannot be asked: not a failure, an unknown outcome, the draft kept
            QCOMPARE(s.platform.texts("information"),
                     QStringList("При сохранении возникла ошибка\n\rСвязь с сервером базы данных прервана. Неизвестно, "
                                 "сохранены ли изменения: когда связь восстановится, откройте окно заново и проверьте.\n\r"
                                 "Оценки остаются в листе и в черновике на этом компьютере."));
            QCOMPARE(Fixture::scalar(count).toInt(), 4);
            QVERIFY(form.drafts()->load(2, 1, 2).has_value());
            return;
        }
        if (stored) {
            QCOMPARE(s.platform.texts("information"), QStringList("Данные сохранены"));
            QCOMPARE(Fixture::scalar(count).toInt(), 4);
            return;
        }
        const QString why = mode == "lost" ? "Связь с сервером базы данных была прервана и восстановлена. Изменения не сохранены, "
                                             "повторите команду."
                                           : "Сервер базы данных сейчас не может принять работу: сервер не смог сохранить "
                                             "изменения (узел кластера отделён от остальных). Ничего не сохранено.";
        const QStringList said = s.platform.texts("information");
        QVERIFY2(said.size() == 1 && said[0].startsWith("При сохранении возникла ошибка\n\r" + why), qPrintable(said.join('|')));
        QCOMPARE(Fixture::scalar(count).toInt(), 0);
        form.saveButton->click();
        QCOMPARE(s.platform.texts("information").last(), QString("Данные сохранены"));
        QCOMPARE(Fixture::scalar(count).toInt(), 4);
    }

    // A cluster node outside the primary component answers 1047. When the other network's server
    // takes work, the save says the node is not ready and offers that network; when it does not
    // either, the cluster has lost its majority: said so, and no network is offered.
    void nodeOutsideTheMajority_data()
    {
        QTest::addColumn<bool>("neither");
        QTest::newRow("the other network answers") << false;
        QTest::newRow("neither network answers") << true;
    }
    void nodeOutsideTheMajority()
    {
        QFETCH(bool, neither);
        CutProxy proxy;
        Workstation s(neither ? proxy.bothNetworks() : proxy.config(), 1);   // the main window offers the other network
        ScoringWindow form;
        form.show();
        clickWork(form, 1);
        fullMarks(form);
        int offers = 0;
        s.platform.onDialog = [&](QDialog &d) {
            offers += qobject_cast<NetworkDialog *>(&d) != nullptr;
            return int(QDialog::Rejected);
        };
        proxy.setNonPrimary(true);
        QTest::keyClick(sheetControl<QComboBox>(form, "Estimate_1"), Qt::Key_S, Qt::ControlModifier);
        const QStringList said = s.platform.texts("information");
        const QString why = neither ? "Кластер базы данных потерял большинство узлов: работа невозможна до его восстановления. "
                                      "Ничего не сохранено. Повторите позже."
                                    : "Сервер базы данных сейчас не может принять работу: узел кластера ещё не готов к работе. "
                                      "Ничего не сохранено. Повторите позже или выберите другую сеть";
        QVERIFY2(said.size() == 1 && said[0].startsWith("При сохранении возникла ошибка\n\r" + why), qPrintable(said.join('|')));
        if (neither) {
            QTest::qWait(300);   // an offer would come queued
            QCOMPARE(offers, 0);
        } else {
            QTRY_COMPARE(offers, 1);
        }
        proxy.setNonPrimary(false);
        QCOMPARE(Fixture::scalar("SELECT COUNT(*) FROM `zet_result`").toInt(), 0);
        QCOMPARE(form.sheetWork(), 1);
    }

    // The commit refused and not kept, or rolled back and answered done, while another
    // workstation stored its own sheet of the work (a cluster's other node): the rows there are
    // not this sheet, so the expert is told the work is scored already, never that these scores
    // are saved, and the draft keeps them.
    void anotherSheetStoredPastAnUnknownCommit_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("commit refused") << "refused-rolled-back";
        QTest::newRow("told done") << "rolled-back-told-done";
    }
    void anotherSheetStoredPastAnUnknownCommit()
    {
        QFETCH(QString, mode);
        CutProxy proxy;
        Session s(proxy.config(), 1);
        ScoringWindow form;
        form.show();
        typeWorkTwo(form);
        proxy.arm(mode + " INSERT INTO `zet_result` (`educationlListID`, `periodID`, `expertID`, `evalutionsystemID`, "
                  "`estimate`, `commentestimate`, `untestedworkID`) VALUES (1, 2, 1, 1, 5, '', 2), (1, 2, 1, 2, 7, '', 2), "
                  "(1, 2, 1, 3, 10, '', 2)");
        form.saveButton->click();
        QVERIFY(proxy.fired());
        QCOMPARE(s.platform.texts("information"), QStringList("Эта работа уже оценена. Повторное сохранение невозможно."));
        QCOMPARE(Fixture::scalar("SELECT COUNT(*) FROM `zet_result` WHERE `untestedworkID`=2 AND `estimate`=5").toInt(), 1);
        const std::optional<Draft> kept = form.drafts()->load(2, 1, 2);
        QVERIFY(kept.has_value());
        bool typed = false;
        for (const DraftTask &t : kept->tasks)
            typed = typed || (t.score == "3" && t.comment == "Неполное решение");
        QVERIFY(typed);
    }

    // A stock server's 151 connections are shared by every expert: at rest a workstation holds
    // the window's and the one a save waits on, and once the scoring window closes only its own.
    void fewConnectionsAtRest()
    {
        const auto workstations = [] {
            return Fixture::rootScalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE `USER`='sorev'").toInt();
        };
        const int fixture = workstations();
        Session s;
        {
            ScoringWindow form;
            form.show();
            typeWorkTwo(form);
            form.saveButton->click();
            QCOMPARE(s.platform.texts("information"), QStringList("Данные сохранены"));
            QTRY_COMPARE_WITH_TIMEOUT(workstations(), fixture + 2, 60000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(workstations(), fixture + 1, 60000);
    }

    // Every connection of the server taken but the window's: the sheet opens and saves on it.
    void serverTakingNoMoreConnections()
    {
        Session s;
        const FullServer server;
        QVERIFY(server.full());
        ScoringWindow form;
        form.show();
        clickWork(form, 2);
        QVERIFY2(s.platform.boxes.isEmpty(), qPrintable(s.platform.texts("error").join('|')));
        setScore(form, 1, "3", "Неполное решение");
        setScore(form, 2, "7");
        setScore(form, 3, "10");
        form.saveButton->click();
        QCOMPARE(s.platform.texts("information"), QStringList("Данные сохранены"));
        QCOMPARE(Fixture::scalar("SELECT COUNT(*) FROM `zet_result` WHERE `untestedworkID`=2").toInt(), 4);
    }

    // A proxy (or server) that will not run several statements in one text: the save goes one
    // statement a trip in its transaction, with the same outcome.
    void severalStatementsRefused_data()
    {
        QTest::addColumn<QString>("proxy");
        QTest::newRow("the option refused") << "refuse";
        QTest::newRow("the option ignored") << "ignore";
    }
    void severalStatementsRefused()
    {
        QFETCH(QString, proxy);
        CutProxy front(proxy);
        Session s(front.config(), 1);
        ScoringWindow form;
        form.show();
        typeWorkTwo(form);
        form.saveButton->click();
        QCOMPARE(s.platform.texts("information"), QStringList("Данные сохранены"));
        QVERIFY2(s.platform.texts("error").isEmpty(), qPrintable(s.platform.texts("error").join('|')));
        QCOMPARE(Fixture::scalar("SELECT COUNT(*) FROM `zet_result` WHERE `untestedworkID`=2").toInt(), 4);
        QCOMPARE(Fixture::scalar("SELECT `commentestimate` FROM `zet_result` WHERE `untestedworkID`=2 AND `evalutionsystemID`=1").toString(),
                 QString("Неполное решение"));
        QCOMPARE(Fixture::scalar("SELECT `checkWork` FROM `zet_untestedwork` WHERE `id`=2").toInt(), 1);
    }

    // A title click's order lasts through every re-read; after a save the work that stood
    // below the saved one opens, found by its id.
    void orderLastsAndTheNextWorkFollowsIt()
    {
        Session s;
        ScoringWindow form;
        form.show();
        const auto order = [&] {
            QList<int> ids;
            for (int r = 0; r < form.works->query()->recordCount(); ++r)
                ids << form.works->query()->value(r, "id").toInt();
            return ids;
        };
        QCOMPARE(order(), QList<int>({1, 10, 2, 3, 4, 5}));   // the statement's: class by number, then work code
        clickTitle(form.works, 2);                            // by work code
        QCOMPARE(order(), QList<int>({1, 10, 2, 4, 5, 3}));
        form.reload();
        QCOMPARE(order(), QList<int>({1, 10, 2, 4, 5, 3}));
        clickWork(form, 1);
        setScore(form, 1, "3", "Неполное решение");
        setScore(form, 2, "7");
        setScore(form, 3, "10");
        form.saveButton->click();
        QCOMPARE(s.platform.texts("information"), QStringList("Данные сохранены"));
        QCOMPARE(order(), QList<int>({10, 2, 4, 5, 3}));
        QCOMPARE(form.sheetWork(), 10);
    }

    void saveWritesEveryTaskAndMarksTheWork()
    {
        Session s;
        // the list, the sheets and the save are read and stored off the window's thread
        MainThreadStatements windowThread;
        ScoringWindow form;
        form.show();
        clickWork(form, 1);
        const QString comment = Fixture::holdable("Ошибка в знаке; «ε» и 😀 — сохраняются");
        setScore(form, 1, "3", comment);
        setScore(form, 2, "7");
        setScore(form, 3, " 10 ");
        NamedQuery *list = form.works->query();
        int row = 0;
        while (list->value(row, "id").toInt() != 1)
            ++row;
        form.saveButton->click();
        QCOMPARE(s.platform.texts("information"), QStringList("Данные сохранены"));
        QCOMPARE(results(), QStringList({"1|2|1|4|0||1", "1|2|1|3|10||1", "1|2|1|2|7||1", "1|2|1|1|3|" + comment + "|1"}));
        QCOMPARE(Fixture::scalar("SELECT `checkWork` FROM `zet_untestedwork` WHERE `id`=1").toInt(), 1);
        // the work leaves the list, the participant's other work stays; the next work's sheet
        // takes the saved one's place, fresh
        QCOMPARE(listedWorks(form), QList<int>({2, 3, 4, 5, 10}));
        QCOMPARE(form.sheetWork(), list->value(qMin(row, list->recordCount() - 1), "id").toInt());
        QVERIFY(form.saveButton->isEnabled());
        QVERIFY(form.progressBar->isHidden());
        QCOMPARE(form.progressBar->value(), 4);
        for (auto *box : form.sheetArea->widget()->findChildren<QComboBox *>())
            QCOMPARE(box->currentText(), QString("0"));
        QCOMPARE(windowThread.sent, QStringList());
        // another expert's list is untouched by this expert's results
        QCOMPARE(Fixture::scalar("SELECT COUNT(*) FROM `zet_result` WHERE `expertID`<>1").toInt(), 0);
    }

    void failureMidSaveWritesNothing()
    {
        Fixture::rootSql("DELIMITER //\nCREATE TRIGGER `fail_task2` BEFORE INSERT ON `zet_result` FOR EACH ROW "
                         "BEGIN IF NEW.`evalutionsystemID`=2 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='lost'; END IF; END//");
        Session s;
        ScoringWindow form;
        form.show();
        clickWork(form, 1);
        setScore(form, 1, "4", "неточность");
        setScore(form, 2, "7");
        setScore(form, 3, "10");
        form.saveButton->click();
        QCOMPARE(s.platform.texts("information"), QStringList("При сохранении возникла ошибка\n\rНичего не сохранено. Оценки "
                                                              "остаются в листе и в черновике на этом компьютере."));
        QCOMPARE(Fixture::scalar("SELECT COUNT(*) FROM `zet_result`").toInt(), 0);
        QCOMPARE(Fixture::scalar("SELECT `checkWork` FROM `zet_untestedwork` WHERE `id`=1").toInt(), 0);
        QVERIFY(form.progressBar->isHidden());
        QCOMPARE(form.sheetWork(), 1);
        QCOMPARE(sheetControl<Memo>(form, "commentMemo_1")->toPlainText(), QString("неточность"));
        QVERIFY(listedWorks(form).contains(1));
        // once the server is well again the same sheet saves
        Fixture::rootSql("DROP TRIGGER `fail_task2`");
        form.saveButton->click();
        QCOMPARE(s.platform.texts("information").last(), QString("Данные сохранены"));
        QCOMPARE(Fixture::scalar("SELECT COUNT(*) FROM `zet_result`").toInt(), 4);
    }

    // The database stopped under an open window and back: the failed save says nothing was kept
    // and the sheet is safe; then every connection of the window (its own, the save's, the
    // reader's) is opened again by itself, and the next sheets open and save, also after a restart
    // between two saves.
    void databaseRestartedUnderTheWindow()
    {
        Workstation s;
        ScoringWindow form;
        form.show();
        clickWork(form, 1);
        fullMarks(form);
        setScore(form, 1, "4", "неточность");
        Fixture::stopDatabase();
        auto up = qScopeGuard([] { Fixture::startDatabase(); });   // the tests after this one want it
        QTest::keyClick(sheetControl<QComboBox>(form, "Estimate_1"), Qt::Key_S, Qt::ControlModifier);
        const QStringList told = s.platform.texts("information");
        QVERIFY2(told == QStringList("При сохранении возникла ошибка\n\rНет связи с сервером базы данных: он не отвечает "
                                     "(перезапускается или недоступна сеть).\n\rНичего не сохранено. Оценки остаются в листе и в "
                                     "черновике на этом компьютере."),
                 qPrintable(told.join('|')));
        QCOMPARE(sheetControl<Memo>(form, "commentMemo_1")->toPlainText(), QString("неточность"));
        QTRY_COMPARE(s.window.lamp(), MainWindow::Lamp::Red);   // the save's connection is lost
        up.dismiss();
        Fixture::startDatabase();
        QTest::keyClick(sheetControl<QComboBox>(form, "Estimate_1"), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(s.platform.texts("information").last(), QString("Данные сохранены"));
        QTRY_COMPARE(s.window.lamp(), MainWindow::Lamp::Green);
        QCOMPARE(Fixture::scalar("SELECT COUNT(*) FROM `zet_result` WHERE `untestedworkID`=1").toInt(), 4);
        QVERIFY(form.sheetWork() > 0);   // the next sheet opened

        Fixture::restartDatabase();
        clickWork(form, 2);
        QCOMPARE(form.sheetWork(), 2);
        QVERIFY(sheetControl<QComboBox>(form, "Estimate_3"));
        fullMarks(form);
        QTest::keyClick(sheetControl<QComboBox>(form, "Estimate_1"), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(s.platform.texts("information").last(), QString("Данные сохранены"));
        QCOMPARE(Fixture::scalar("SELECT COUNT(*) FROM `zet_result` WHERE `untestedworkID`=2").toInt(), 4);
        for (const auto &box : s.platform.boxes)
            QVERIFY2(!box.text.contains("closed connection") && !box.detail.contains("closed connection"), qPrintable(box.detail));
        QVERIFY(s.platform.texts("toplevel").isEmpty());
    }

    // A lenient server (no strict mode) and a comment column narrower than ours: the comment
    // would be cut and the save told done. It is refused, nothing stored, the sheet kept.
    void lenientServerCutsNothing()
    {
        Fixture::rootSql("SET GLOBAL sql_mode=''");
        Fixture::rootSql("ALTER TABLE `zet_result` MODIFY `commentestimate` VARCHAR(20) NULL");
        const auto restore = qScopeGuard([] {
            Fixture::rootSql("ALTER TABLE `zet_result` MODIFY `commentestimate` TEXT NULL");
            Fixture::rootSql("SET GLOBAL sql_mode=DEFAULT");
        });
        Session s;   // its connections take the lenient mode
        ScoringWindow form;
        form.show();
        clickWork(form, 1);
        fullMarks(form);
        setScore(form, 1, "4", "решение неполное, нет обоснования второго шага");
        QTest::keyClick(sheetControl<QComboBox>(form, "Estimate_1"), Qt::Key_S, Qt::ControlModifier);
        const QStringList said = s.platform.texts("information");
        QVERIFY2(said.size() == 1 && said[0].startsWith("При сохранении возникла ошибка\n\rСервер базы данных не принял значение")
                     && said[0].count("Ничего не сохранено") == 1 && said[0].endsWith("Оценки остаются в листе и в черновике на этом компьютере."),
                 qPrintable(said.join('|')));
        QCOMPARE(Fixture::scalar("SELECT COUNT(*) FROM `zet_result`").toInt(), 0);
        QCOMPARE(Fixture::scalar("SELECT `checkWork` FROM `zet_untestedwork` WHERE `id`=1").toInt(), 0);
        QCOMPARE(form.sheetWork(), 1);
        QCOMPARE(sheetControl<Memo>(form, "commentMemo_1")->toPlainText(), QString("решение неполное, нет обоснования второго шага"));
    }

    // A unique key other than the one-sheet key refuses the sheet: a refusal like any other, the
    // draft and the sheet kept, not "already scored".
    void anotherKeysRefusalKeepsTheSheet()
    {
        Fixture::rootSql("CREATE TABLE `sheet_audit` (`v` INT PRIMARY KEY)");
        Fixture::rootSql("INSERT INTO `sheet_audit` VALUES (1)");
        Fixture::rootSql("CREATE TRIGGER `audit_sheet` AFTER INSERT ON `zet_result` FOR EACH ROW INSERT INTO `sheet_audit` VALUES (1)");
        const auto drop = qScopeGuard([] {
            Fixture::rootSql("DROP TRIGGER IF EXISTS `audit_sheet`");
            Fixture::rootSql("DROP TABLE IF EXISTS `sheet_audit`");
        });
        Session s;
        ScoringWindow form;
        form.show();
        clickWork(form, 1);
        fullMarks(form);
        setScore(form, 1, "4", "неточность");
        form.saveButton->click();
        const QStringList said = s.platform.texts("information");
        QVERIFY2(said.size() == 1 && said[0].startsWith("При сохранении возникла ошибка\n\rСервер отказал: такая запись")
                     && said[0].endsWith("Ничего не сохранено. Оценки остаются в листе и в черновике на этом компьютере."),
                 qPrintable(said.join('|')));
        QCOMPARE(Fixture::scalar("SELECT COUNT(*) FROM `zet_result`").toInt(), 0);
        QCOMPARE(form.sheetWork(), 1);
        QVERIFY(listedWorks(form).contains(1));
        QVERIFY(form.drafts()->load(1, 1, 2).has_value());
        QCOMPARE(form.drafts()->load(1, 1, 2)->tasks[0].comment, QString("неточность"));
    }

    // Another workstation holds the work's row past the server's lock wait: the save gives way
    // and runs again, and the expert only sees it saved.
    void lockConflictIsRunAgain()
    {
        const QStringList root{"--no-defaults", "-uroot", "--socket=" + qEnvironmentVariable("VARDEX_TEST_DB_SOCKET"), "sorev", "-e"};
        const auto asRoot = [root](const QString &sql) {
            QProcess p;
            p.start("mariadb", root + QStringList{sql});
            p.waitForFinished();
        };
        asRoot("SET GLOBAL innodb_lock_wait_timeout=1");
        const auto restore = qScopeGuard([asRoot] { asRoot("SET GLOBAL innodb_lock_wait_timeout=50"); });
        Session s;   // its connection takes the short wait
        ScoringWindow form;
        form.show();
        clickWork(form, 1);
        fullMarks(form);
        QProcess holder;   // the other workstation: the work's row locked for 1.5 s
        startAsRoot(holder, "START TRANSACTION; SELECT `id` FROM `zet_untestedwork` WHERE `id`=1 FOR UPDATE; SELECT SLEEP(1.5); COMMIT;");
        QVERIFY(holder.waitForStarted());
        QTest::qWait(300);
        const int before = lockConflictsRetried();
        form.saveButton->click();
        QCOMPARE(s.platform.texts("information"), QStringList("Данные сохранены"));
        QVERIFY(lockConflictsRetried() > before);
        QCOMPARE(Fixture::scalar("SELECT COUNT(*) FROM `zet_result` WHERE `untestedworkID`=1").toInt(), 4);
        holder.waitForFinished();

        // held past every try: the expert is told why in Russian, and the sheet stays
        clickWork(form, 2);
        fullMarks(form);
        startAsRoot(holder, "START TRANSACTION; SELECT `id` FROM `zet_untestedwork` WHERE `id`=2 FOR UPDATE; SELECT SLEEP(12); COMMIT;");
        QVERIFY(holder.waitForStarted());
        QTest::qWait(300);
        form.saveButton->click();
        const QString said = s.platform.texts("information").last();
        QVERIFY2(said.startsWith("При сохранении возникла ошибка\n\rЗаписи заняты другой операцией дольше, чем сервер базы данных ждёт."),
                 qPrintable(said));
        QCOMPARE(said.count("Ничего не сохранено"), 1);
        QCOMPARE(form.sheetWork(), 2);
        QCOMPARE(Fixture::scalar("SELECT COUNT(*) FROM `zet_result` WHERE `untestedworkID`=2").toInt(), 0);
        holder.waitForFinished(20000);
    }

    // The server keeps the save waiting (another workstation holds the work's row): meanwhile the
    // window's loop goes on (its timers fire, the save's progress shows), and the expert hears
    // "saved" only once the commit is done.
    void windowGoesOnWhileASaveWaits()
    {
        Session s;
        ScoringWindow form;
        form.show();
        clickWork(form, 1);
        fullMarks(form);
        QProcess holder;
        startAsRoot(holder, "START TRANSACTION; SELECT `id` FROM `zet_untestedwork` WHERE `id`=1 FOR UPDATE; SELECT SLEEP(1.5); COMMIT;");
        QVERIFY(holder.waitForStarted());
        QTest::qWait(300);
        bool ticked = false, told = true, shown = false;
        int stored = -1;
        QTimer::singleShot(400, &form, [&] {
            ticked = true;
            told = !s.platform.texts("information").isEmpty();
            shown = form.progressBar->isVisible();
            stored = Fixture::scalar("SELECT COUNT(*) FROM `zet_result` WHERE `untestedworkID`=1").toInt();
        });
        QTest::mouseClick(form.saveButton, Qt::LeftButton);
        QVERIFY(ticked);
        QVERIFY(!told);
        QVERIFY(shown);
        QCOMPARE(stored, 0);
        QCOMPARE(s.platform.texts("information"), QStringList("Данные сохранены"));
        QCOMPARE(Fixture::scalar("SELECT COUNT(*) FROM `zet_result` WHERE `untestedworkID`=1").toInt(), 4);
        holder.waitForFinished();
    }

    // A work not read ahead: while the server keeps its tasks, or its own row, waiting, the
    // window's loop goes on and the work's scan is on its way already (its address came with the
    // list).
    void rowChangeWhileTheServerWaits_data()
    {
        QTest::addColumn<QString>("held");
        QTest::newRow("its tasks") << "zet_evaluationsystem";
        QTest::newRow("its row") << "zet_untestedwork";
    }
    void rowChangeWhileTheServerWaits()
    {
        QFETCH(QString, held);
        Session s;
        ScoringWindow form;
        form.show();
        clickWork(form, 1);
        QTRY_VERIFY(form.scanPane->aheadWork() > 0);   // the reader is idle
        int work = 0;
        for (int listed : listedWorks(form))
            if (listed != form.sheetWork() && listed != form.scanPane->aheadWork())
                work = listed;
        QVERIFY(work > 0);
        QProcess holder;
        startAsRoot(holder, "LOCK TABLES `" + held + "` WRITE; SELECT 'locked'; SELECT SLEEP(3); UNLOCK TABLES;");
        QByteArray said;
        QTRY_VERIFY((said += holder.readAllStandardOutput()).contains("locked"));
        bool ticked = false;
        int scanOf = 0, sheetOf = -1;
        QTimer::singleShot(200, &form, [&] {
            ticked = true;
            scanOf = form.scanPane->shownWork();
            sheetOf = form.sheetWork();
        });
        clickWork(form, work);
        QVERIFY(ticked);
        QCOMPARE(scanOf, work);
        QCOMPARE(sheetOf, 1);   // the last sheet stays until the new one's tasks are there
        QCOMPARE(form.sheetWork(), work);
        QVERIFY(!form.sheetArea->widget()->findChildren<QComboBox *>().isEmpty());
        holder.waitForFinished();
    }

    // What the window waits for does not queue behind what it only asked for: with the progress
    // counts held up by another session's lock, a sheet still opens and its save is stored.
    void aSaveDoesNotWaitForTheCounts()
    {
        Session s;
        ScoringWindow form;
        form.show();
        // a first save: the columns' character sets are known from then on, whenever the read
        // begun as the window opened ends (reading them from the server waits on any table's lock)
        clickWork(form, 1);
        fullMarks(form);
        QTest::mouseClick(form.saveButton, Qt::LeftButton);
        QCOMPARE(s.platform.texts("information"), QStringList("Данные сохранены"));
        QProcess holder;
        startAsRoot(holder, "LOCK TABLES `zet_setexpert` WRITE; SELECT 'locked'; SELECT SLEEP(60);");
        QByteArray said;
        QTRY_VERIFY((said += holder.readAllStandardOutput()).contains("locked"));
        // the lock goes only if the window has waited on it for long
        bool released = false;
        QElapsedTimer since;
        since.start();
        QTimer watch;
        connect(&watch, &QTimer::timeout, &form, [&] {
            if (!released && since.elapsed() > 20000) {
                released = true;
                holder.kill();
            }
        });
        watch.start(50);
        clickWork(form, 4);   // each row change asks for the counts
        clickWork(form, 2);
        fullMarks(form);
        QTest::mouseClick(form.saveButton, Qt::LeftButton);
        QVERIFY(!released);
        QCOMPARE(s.platform.texts("information"), QStringList({"Данные сохранены", "Данные сохранены"}));
        QCOMPARE(Fixture::scalar("SELECT COUNT(*) FROM `zet_result` WHERE `untestedworkID`=2").toInt(), 4);
        holder.kill();
        holder.waitForFinished();
    }

    void secondSaveIsRefused()
    {
        Session s;
        ScoringWindow form;
        form.show();
        clickWork(form, 2);
        // meanwhile another workstation of the same expert scores the work
        Fixture::exec("INSERT INTO `zet_result` (`educationlListID`, `periodID`, `expertID`, `evalutionsystemID`, "
                      "`estimate`, `commentestimate`, `untestedworkID`) VALUES (1, 2, 1, 1, 5, '', 2)");
        fullMarks(form);
        form.saveButton->click();
        QCOMPARE(s.platform.texts("information"),
                 QStringList("Эта работа уже оценена. Повторное сохранение невозможно."));
        QCOMPARE(Fixture::scalar("SELECT COUNT(*) FROM `zet_result`").toInt(), 1);
        QVERIFY(form.drafts()->load(2, 1, 2).has_value());   // what this sheet held is not lost
        QVERIFY(!listedWorks(form).contains(2));
        QVERIFY(form.sheetWork() != 2);
    }

    // Damaged data: a work with more tasks than any sheet holds opens at once with a message in the
    // sheet's place and cannot be saved; the work stays unscored, and the next one opens as usual.
    void workWithTooManyTasks()
    {
        QStringList values;
        for (int i = 0; i < 998; ++i)
            values << QString("(2, 1, 5, 'Задание %1')").arg(i);
        Fixture::exec("INSERT INTO `zet_evaluationsystem` (`periodID`, `educationlListID`, `maxestimation`, `titletask`) VALUES "
                      + values.join(','));
        const int tasks = Fixture::scalar("SELECT COUNT(*) FROM `zet_evaluationsystem` WHERE `periodID`=2 AND `educationlListID`=1").toInt();
        Session s;
        ScoringWindow form;
        form.show();
        clickWork(form, 1);
        QCOMPARE(form.sheetWork(), 1);
        QVERIFY(form.oversizedLabel && form.oversizedLabel->isVisible());
        QCOMPARE(form.oversizedLabel->text(), QString("Заданий в работе: %1, больше 300: оценочный лист не открывается (данные "
                                                      "повреждены). Сообщите администратору.").arg(tasks));
        QVERIFY(form.sheetArea->widget()->findChildren<QComboBox *>().isEmpty());
        QVERIFY(form.grab().save(QCoreApplication::applicationDirPath() + "/oversized-sheet.png"));   // to look at
        form.saveButton->click();
        QCOMPARE(s.platform.texts("error"), QStringList(form.oversizedLabel->text()));
        QCOMPARE(Fixture::scalar("SELECT COUNT(*) FROM `zet_result`").toInt(), 0);
        QCOMPARE(Fixture::scalar("SELECT `checkWork` FROM `zet_untestedwork` WHERE `id`=1").toInt(), 0);
        clickWork(form, 4);
        QVERIFY(!form.oversizedLabel->isVisible());
        QVERIFY(!form.sheetArea->widget()->findChildren<QComboBox *>().isEmpty());
    }

    void workWithoutTasks()
    {
        Fixture::exec("DELETE FROM `zet_evaluationsystem` WHERE `educationlListID`=1");
        Session s;
        ScoringWindow form;
        form.show();
        clickWork(form, 1);
        QVERIFY(form.sheetArea->widget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
        form.saveButton->click();
        QCOMPARE(s.platform.texts("information"), QStringList("Данные сохранены"));
        QCOMPARE(Fixture::scalar("SELECT COUNT(*) FROM `zet_result`").toInt(), 0);
        QCOMPARE(Fixture::scalar("SELECT `checkWork` FROM `zet_untestedwork` WHERE `id`=1").toInt(), 1);
        QVERIFY(listedWorks(form).contains(1));
    }
};

QTEST_MAIN(TestGrading)
#include "test_grading.moc"
#include "widgets/Memo.h"
