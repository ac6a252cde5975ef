// The expert's profile with real widgets (offscreen) and the real database: personal data and
// additional personal data.
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QtTest>
#include <QApplication>
#include <QScopeGuard>

#include "Session.h"
#include "TestFixture.h"
#include "data/Statements.h"
#include "app/MainWindow.h"
#include "data/DataModule.h"
#include "profile/ProfileDialog.h"
#include "profile/AdditionalDataWindow.h"
#include "data/ProfileData.h"

namespace {

// Returns user 1's row as one text with the columns joined by "|", in the order asked for.
// value(0) yields an empty string when no row comes back, so a lost row shows up as a failed
// comparison, not a crash.
QString user1(const QString &columns)
{
    return Fixture::rows("SELECT " + columns + " FROM `zet_users` WHERE `id`=1").value(0);
}

// The column list goes into the SQL as it is, so expressions such as DATE(...) work too. It must
// hold no "%1"-like marker of its own, or the second arg() would put the user's id there.
QString add(const QString &columns, int user = 1)
{
    return Fixture::rows(QString("SELECT %1 FROM `zet_users5add` WHERE `users_id`=%2").arg(columns).arg(user)).value(0);
}

} // namespace

// Tests of the personal data dialog work from inside platform.onDialog, which is handed the dialog
// and returns its result code. Tests of the additional data drive the window directly. Both then
// compare the message boxes and the stored row.
class TestProfile : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs init() before each test function and before each data row, so the personalData
    // row that does save cannot change what the other rows expect to find.
    void init() { Fixture::loadDemo(); }

    // The additional data's headings and fields on a dark palette: light on dark, no fixed colour.
    void headingsReadOnADarkPalette()
    {
        // Made before the window, so that the labels are built and polished with the dark palette
        // already in place.
        const DarkPalette dark;
        Session s;
        AdditionalDataWindow form;
        QVERIFY(activate(&form));
        int headings = 0;
        for (QLabel *label : form.findChildren<QLabel *>()) {
            // A widget gets its final style, font and palette when it is polished, normally on
            // first show. Labels on tab pages not yet opened would otherwise be read too early.
            label->ensurePolished();
            // HSL lightness runs from 0 to 255, so black text left by a fixed colour gives 0 and
            // fails. The label's text is printed to tell which one it was.
            QVERIFY2(label->palette().color(label->foregroundRole()).toHsl().lightness() > 120, qPrintable(label->text()));
            // bold() adds 1 for a bold label and 0 for another, which makes this the count of
            // headings.
            headings += label->font().bold();
        }
        // Without this the test would also pass on a window where the loop found no headings at
        // all.
        QVERIFY(headings >= 3);
    }

    // Per row: what is typed into surname, name and patronymic; the message; the field with the
    // focus afterwards; and what is stored (empty: nothing written).
    void personalData_data()
    {
        // The column names and types must match the QFETCH lines in personalData(), and each row
        // streams its values in this order.
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("stored");
        // The demo user's row in the column order of the final query. Every refused row expects it
        // back, which proves that nothing was written, not even the fields that were valid.
        const QString unchanged = "Соколова|Мария|Ивановна|(+7)9001234567";
        QTest::newRow("empty surname and name: only the first message")
            << QStringList({"", "", "Ивановна"}) << "Не введена фамилия" << "Editsurname" << unchanged;
        QTest::newRow("blanks only count as empty") << QStringList({"Соколова", "   ", "Ивановна"}) << "Не введено имя"
                                                    << "Editname" << unchanged;
        // The fifth letter is a Latin "l" among Cyrillic ones, easily missed by eye. Keep it when
        // editing this row, or the surname becomes valid.
        QTest::newRow("Latin letter in the surname") << QStringList({"Сокоlова", "Мария", "Ивановна"})
                                                     << "В фамилии используются недопустимые символы" << "Editsurname" << unchanged;
        QTest::newRow("Latin letter in the patronymic") << QStringList({"Соколова", "Мария", "Ivanovna"})
                                                        << "В отчестве используются недопустимые символы" << "Editpatronymic" << unchanged;
        QTest::newRow("empty patronymic") << QStringList({"Соколова", "Мария", ""}) << "Не введено отчество"
                                          << "Editpatronymic" << unchanged;
        QTest::newRow("Latin letters in the name")
            << QStringList({"Соколова", "MARIA2", "Ивановна"}) << "В имени используются недопустимые символы" << "Editname" << unchanged;
        // Outer blanks go and the first letter of each hyphenated part is raised, but the
        // remaining letters are not lowered: "ИВАНОВНА" stays in capitals. The focus column is
        // empty because the dialog closes.
        QTest::newRow("names normalised, digits pass")
            << QStringList({"  иванова-петрова ", "мария2", "ИВАНОВНА"}) << "Данные обновлены." << ""
            << "Иванова-Петрова|Мария2|ИВАНОВНА|(+7)9001234567";
    }
    void personalData()
    {
        QFETCH(QStringList, typed);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        QFETCH(QString, stored);
        Workstation s;
        // Filled inside the handler and compared after it: a QVERIFY or QCOMPARE there could not
        // leave the test function.
        QString shownEmail, shownPhone, focused;
        s.platform.onDialog = [&](QDialog &d) -> int {
            auto &dlg = static_cast<ProfileDialog &>(d);
            shownEmail = dlg.emailLabel->text();
            shownPhone = dlg.phoneEdit->text();
            dlg.surnameEdit->setText(typed[0]);
            dlg.nameEdit->setText(typed[1]);
            dlg.patronymicEdit->setText(typed[2]);
            dlg.accept();   // "Сохранить" (Enter), whatever state the live check left the button in
            // The dialog's own focusWidget() is asked, since it remembers the child given the
            // focus even when the window was never shown or active. After an accepted save the
            // name stays empty, as the successful row expects.
            if (dlg.result() != QDialog::Accepted)
                focused = dlg.focusWidget() ? dlg.focusWidget()->objectName() : QString();
            return dlg.result();
        };
        {
            // The check on the window's thread sits in the same block as the trigger, so it covers
            // the reading, the checks and the saving, and is finished before the test's own
            // queries below.
            MainThreadStatements window;   // read, checked and saved off the window's thread
            s.window.item(MenuItem::PersonalData)->trigger();
            QCOMPARE(window.sent, QStringList());
        }
        QCOMPARE(shownEmail, QString("expert@vetlan.test"));
        QCOMPARE(shownPhone, QString("(+7)9001234567"));
        QCOMPARE(s.platform.texts(message == "Данные обновлены." ? "information" : "error"), QStringList(message));
        QCOMPARE(user1("`surname`, `name`, `patronymic`, `phone`"), stored);
        QCOMPARE(focused, focus);
    }

    void liveCheckPhoneAndCancel()
    {
        Workstation s;
        s.platform.onDialog = [&](QDialog &d) -> int {
            auto &dlg = static_cast<ProfileDialog &>(d);
            dlg.nameEdit->setText("Maria");
            // QVERIFY expands to a bare return on failure, which does not compile in a handler
            // returning int. The inner void lambda gives it somewhere to return from; the test is
            // still marked failed, but the handler carries on.
            [&] {
                QVERIFY(!dlg.saveButton->isEnabled());
                QVERIFY(dlg.nameEdit->styleSheet().contains("red"));
            }();
            dlg.nameEdit->setText("Мария");
            [&] { QVERIFY(dlg.saveButton->isEnabled()); }();
            dlg.nameEdit->setText("");
            [&] { QVERIFY(!dlg.saveButton->isEnabled()); }();
            dlg.phoneEdit->setText("9123456789");   // typed into the ten positions
            return int(QDialog::Rejected);          // "Отмена": nothing written
        };
        s.window.item(MenuItem::PersonalData)->trigger();
        QVERIFY(s.platform.boxes.isEmpty());
        QCOMPARE(user1("`name`, `phone`"), QString("Мария|(+7)9001234567"));

        s.platform.onDialog = [&](QDialog &d) -> int {
            auto &dlg = static_cast<ProfileDialog &>(d);
            // Typed key by key this time, so the digits pass through the field's input handling.
            // Ten digits are typed and the field supplies the "(+7)" found in the database.
            dlg.phoneEdit->clear();
            QTest::keyClicks(dlg.phoneEdit, "9123456789");
            dlg.saveButton->click();
            return dlg.result();
        };
        s.window.item(MenuItem::PersonalData)->trigger();
        QCOMPARE(user1("`phone`"), QString("(+7)9123456789"));
    }

    // "123", Tab, OK, Tab: the incomplete number stays refused; Esc brings the stored one back
    // and the dialog stays open.
    void incompletePhoneStaysRefused()
    {
        Workstation s;
        bool stillOpen = false;
        QString afterEsc;
        s.platform.onDialog = [&](QDialog &d) -> int {
            auto &dlg = static_cast<ProfileDialog &>(d);
            dlg.show();
            // The steps below depend on real focus changes, which are delivered only in an active
            // window.
            QApplication::setActiveWindow(&dlg);
            [&] { QVERIFY(QTest::qWaitForWindowActive(&dlg)); }();
            dlg.phoneEdit->setFocus();
            dlg.phoneEdit->selectAll();
            QTest::keyClick(dlg.phoneEdit, Qt::Key_Backspace);
            QTest::keyClicks(dlg.phoneEdit, "123");
            QTest::keyClick(dlg.phoneEdit, Qt::Key_Tab);
            // Lets the event loop run, so that whatever leaving the field has queued is handled
            // before the click.
            QTest::qWait(20);
            dlg.saveButton->click();
            // Sent to whichever widget has the focus after the refusal, as a real key press would
            // be.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::qWait(20);
            dlg.saveButton->click();
            // Visibility is checked too, because result() is Rejected both for a dialog still open
            // and for one that was closed without saving.
            const bool refused = dlg.result() != QDialog::Accepted && dlg.isVisible();
            dlg.phoneEdit->setFocus();
            QTest::keyClick(dlg.phoneEdit, Qt::Key_Escape);
            // Esc normally rejects a QDialog. Still being visible shows that the field used the
            // key to restore its number.
            stillOpen = refused && dlg.isVisible();
            afterEsc = dlg.phoneEdit->text();
            // With the stored number back, the same button now saves, which gives the single
            // information message expected below.
            dlg.saveButton->click();
            return dlg.result();
        };
        s.window.item(MenuItem::PersonalData)->trigger();
        QVERIFY(stillOpen);
        QCOMPARE(afterEsc, QString("(+7)9001234567"));
        // Two Tabs and two clicks can each be refused, so only a lower bound is set; the loop then
        // requires the same text of every box.
        QVERIFY(s.platform.texts("error").size() >= 3);
        for (const QString &text : s.platform.texts("error"))
            QCOMPARE(text, QString("Invalid input value.  Use escape key to abandon changes"));
        QCOMPARE(user1("`phone`"), QString("(+7)9001234567"));
        QCOMPARE(s.platform.texts("information"), QStringList("Данные обновлены."));
    }

    // Stored texts longer than an edit's limit are shown, copied and saved whole; the area is
    // copied as chosen in the popup; the wheel over an unfocused list scrolls the page instead.
    void storedTextsAndListsOnThePages()
    {
        // trimmed() applies to the repeated part only: 5 × 19 characters less the last blank is
        // 94, and with "улица " it makes 100, inside the range checked next.
        const QString longStreet = "улица " + QString("Академика Длинного ").repeated(5).trimmed();
        QVERIFY(longStreet.size() > 64 && longStreet.size() <= 128);
        // Written straight to the table, and before the window is made, because the window shows
        // what it read on opening.
        Fixture::exec("UPDATE `zet_users5add` SET `street`='" + longStreet + "' WHERE `users_id`=1");
        Session s;
        AdditionalDataWindow form;
        form.resize(700, 300);   // the page scrolls
        QVERIFY(activate(&form));
        QCOMPARE(form.streetEdit->text(), longStreet);
        form.sameAddressBox->click();
        QCOMPARE(form.registrationStreetEdit->text(), longStreet);
        choose(form.areaList, "Приморский район");
        QCOMPARE(form.registrationAreaEdit->text(), QString("Приморский район"));

        // Takes the focus off the list, since the case under test is the wheel over a list without
        // it. The scroll position is read only afterwards, as focusing a field may itself move the
        // page.
        form.cityEdit->setFocus();
        auto *scroll = qobject_cast<QScrollArea *>(form.tabs->currentWidget());
        QVERIFY(scroll);
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        const int before = scroll->verticalScrollBar()->value();
        wheel(form.areaList);
        QCOMPARE(form.areaList->currentText(), QString("Приморский район"));
        QVERIFY(scroll->verticalScrollBar()->value() > before);

        form.saveAddressButton->click();
        // The registration area is stored as its name, unlike the chosen area, which is stored as
        // an id in `areasID`.
        QCOMPARE(add("`street`, `streetReg`, `areasReg`"), longStreet + "|" + longStreet + "|Приморский район");
    }

    void additionalDataCreatedOnce()
    {
        Workstation s(2);   // no additional-data row yet
        s.window.item(MenuItem::AdditionalData)->trigger();
        AdditionalDataWindow *form = openWindow<AdditionalDataWindow>();
        QVERIFY(form);
        QCOMPARE(Fixture::scalar("SELECT COUNT(*) FROM `zet_users5add` WHERE `users_id`=2").toInt(), 1);
        QCOMPARE(add("DATE(`dateOfIssueDoc`)", 2), QDate::currentDate().toString(Qt::ISODate));
        // Index -1 means that no area is selected, so a new row does not appear to have the first
        // one chosen.
        QCOMPARE(form->areaList->currentIndex(), -1);
        QVERIFY(!form->sameAddressBox->isChecked());
        QCOMPARE(form->issueDateEdit->date(), QDate::currentDate());
        QCOMPARE(form->tabs->count(), 4);
        QCOMPARE(form->tabs->tabText(3), QString("Место работы"));
        // Closed so that the menu item opens the window anew; this second opening must find the
        // row made by the first and add no other.
        form->closeWindow();
        s.window.item(MenuItem::AdditionalData)->trigger();
        QCOMPARE(Fixture::scalar("SELECT COUNT(*) FROM `zet_users5add` WHERE `users_id`=2").toInt(), 1);
        // a racing second insert is ignored by the unique key
        ProfileData::insertAdditional(2);
        QCOMPARE(Fixture::scalar("SELECT COUNT(*) FROM `zet_users5add` WHERE `users_id`=2").toInt(), 1);
    }

    void additionalDataPages()
    {
        Session s;
        AdditionalDataWindow form;
        // the demo row
        QCOMPARE(form.areaList->currentText(), QString("Центральный район"));
        QCOMPARE(form.cityEdit->text(), QString("Вишнёвск"));
        QCOMPARE(form.issueDateEdit->date(), QDate(2015, 6, 1));
        QCOMPARE(form.degreeList->currentText(), QString("Кандидат наук"));

        // ticking copies, typing follows, unticking empties
        form.sameAddressBox->click();
        QVERIFY(form.sameAddressBox->isChecked());
        QCOMPARE(form.registrationAreaEdit->text(), QString("Центральный район"));
        QCOMPARE(form.registrationCityEdit->text(), QString("Вишнёвск"));
        form.streetEdit->clear();
        for (QChar c : QString("пр. Мира"))   // letter by letter, as typed
            form.streetEdit->insert(c);
        QCOMPARE(form.registrationStreetEdit->text(), QString("пр. Мира"));
        form.saveAddressButton->click();
        QCOMPARE(s.platform.texts("information"), QStringList("Изменения сохранены"));
        QCOMPARE(add("`areasID`, `street`, `areasReg`, `cityReg`, `streetReg`, `homeReg`"),
                 QString("1|пр. Мира|Центральный район|Вишнёвск|пр. Мира|12"));
        // The second click unticks the box. Joining the five fields lets one comparison with an
        // empty text show that all are cleared.
        form.sameAddressBox->click();
        QCOMPARE(form.registrationCityEdit->text() + form.registrationAreaEdit->text() + form.registrationStreetEdit->text() + form.registrationHouseEdit->text()
                     + form.registrationFlatEdit->text(),
                 QString());

        // each page writes only its own columns
        form.snilsEdit->setText("999-999-999 99");
        form.bikEdit->setText("044525999");
        form.saveBankButton->click();
        // The new `snils` is typed but belongs to another page, so the stored one must survive
        // this save and the workplace save. It is written only with the passport page below.
        QCOMPARE(add("`BIK`, `snils`"), QString("044525999|123-456-789 00"));
        form.degreeList->setCurrentIndex(form.degreeList->findText("Доктор наук"));
        form.workplaceEdit->setText("Гимназия № 2");
        form.saveWorkplaceButton->click();
        QCOMPARE(add("`placeOfWork`, `academicDegreeID`, `snils`"), QString("Гимназия № 2|3|123-456-789 00"));
        form.issueDateEdit->setDate(QDate(2020, 2, 29));
        form.savePassportButton->click();
        QCOMPARE(add("`snils`, DATE(`dateOfIssueDoc`)"), QString("999-999-999 99|2020-02-29"));

        // a failing save keeps the window and names the page
        Fixture::rootSql("CREATE TRIGGER `fail_post` BEFORE UPDATE ON `zet_users5add` FOR EACH ROW "
                      "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='locked'");
        form.saveWorkplaceButton->click();
        // Comparing the whole list also proves that none of the earlier saves raised an error.
        QCOMPARE(s.platform.texts("error"), QStringList("При сохранении места работы возникла ошибка"));
    }

    // A text the centre's table cannot hold is refused before anything is written, naming the
    // characters, with the focus in its box.
    void textTheColumnCannotHold()
    {
        Session s;
        AdditionalDataWindow form;
        form.show();
        const QString street = "ул. Ленина ≠ 😀 ё";
        form.streetEdit->setText(street);
        // Moves the focus away from the street, so that finding it there again later proves the
        // refusal put it back.
        form.cityEdit->setFocus();
        form.saveAddressButton->click();
        const QString refused = Fixture::unholdable(street);
        // What the column can hold depends on the database, so the fixture is asked. With nothing
        // to refuse, the text must be stored whole; otherwise the message must name exactly the
        // characters found.
        if (refused.isEmpty()) {
            QCOMPARE(s.platform.texts("information"), QStringList("Изменения сохранены"));
            QCOMPARE(add("`street`"), street);
            return;
        }
        QCOMPARE(s.platform.texts("error"), QStringList(unstorableMessage(refused)));
        QCOMPARE(form.focusWidget(), form.streetEdit);
        QVERIFY(add("`street`") != street);
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestProfile)
#include "test_profile.moc"
