// Login through the real dialog (offscreen) against the real database.
#include <QFile>
#include <QLineEdit>
#include <QStandardPaths>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

#include "RecordingPlatform.h"
#include "Session.h"
#include "TestFixture.h"
#include "TextChecks.h"
#include "app/AnnouncementViewer.h"
#include "gui/RtfReader.h"
#include "app/MainWindow.h"
#include "data/DataModule.h"
#include "data/EventLog.h"
#include "hashing/Bcrypt.h"
#include "login/LoginDialog.h"
#include "login/PasswordDialogs.h"

// Logs in through the main window's menu item while a recording platform answers the dialogs, then
// compares the error boxes, the session, the user panel and the database with what each case
// expects. A test first calls answer(), which installs the dialog handler, and then triggers the
// menu item; in the other order nothing would fill in the dialog. Announcements opened by a login
// pass through the same handler and are collected in viewed. The demo data is reloaded and viewed
// emptied before each test row, so tests may change accounts freely. Functions ending in _data
// supply the rows of the test they are named after.
class TestLogin : public QObject {
    Q_OBJECT

    // What an announcement viewer showed: its text and background.
    struct Viewed {
        QString text;
        QColor background;
    };
    // Filled by the handler that answer() installs and emptied by init(), so its size is the
    // number of announcements shown in the current row.
    QList<Viewed> viewed;

    // Answers the login dialog with a login and a password, or cancels it; an announcement
    // viewer is shown as the user would see it, recorded and closed with OK.
    void answer(RecordingPlatform &p, const QString &login, const QString &password, bool ok = true)
    {
        // The texts are captured by value because the handler runs later, after answer() has
        // returned. It stays installed until the next call replaces it, so repeated logins give
        // the same answers.
        p.onDialog = [=, this](QDialog &d) {
            if (auto *viewer = qobject_cast<AnnouncementViewer *>(&d)) {
                viewer->show();
                // Text and colour are read before the click closes the viewer, while it is still
                // shown.
                viewed.append({viewer->textView->toPlainText(),
                               viewer->textView->palette().color(QPalette::Base)});
                // Clicking the real button lets the viewer set its own result, which is handed
                // back as the dialog's answer.
                viewer->findChild<QPushButton *>("BitBtn1")->click();
                return viewer->result();
            }
            // Whatever is not an announcement is taken for the login dialog without a check, so a
            // test using answer() must open just these two kinds.
            auto &dlg = static_cast<LoginDialog &>(d);
            dlg.loginEdit->setText(login);
            dlg.passwordEdit->setText(password);
            // The fields are filled even for a cancel, so a cancelled dialog carries text that the
            // login has to ignore.
            return ok ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
    }

private slots:
    void init()
    {
        // Tests rewrite hashes, add accounts and replace the announcement; reloading keeps one
        // row's changes out of the next.
        Fixture::loadDemo();
        viewed.clear();
    }

    void table_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        // An empty message means that no error box may appear; expertId is then the id of the
        // expert logged in, and -1 stands for nobody.
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("expertId");
        QTest::newRow("unknown login") << "nobody@vetlan.test" << "Demo2023" << "Не верный логин" << -1;
        QTest::newRow("empty login") << "" << "" << "Не верный логин" << -1;
        QTest::newRow("inactive account") << "blocked@vetlan.test" << "Demo2024" << "Не верный логин" << -1;
        QTest::newRow("participant") << "p1001@school.test" << "participant" << "Не верный логин" << -1;
        // Differs from the right password only in the case of its first letter: letter case is
        // ignored in the address but counts in the password.
        QTest::newRow("wrong password") << "expert@vetlan.test" << "demo2023"
                                        << "Не верный пароль или учетная запись заблокирована" << -1;
        QTest::newRow("right password") << "expert@vetlan.test" << "Demo2023" << "" << 1;
        QTest::newRow("letter case ignored") << "Expert@Vetlan.test" << "Demo2023" << "" << 1;
        // look-alikes of the stored address that a folding collation would take for it
        QTest::newRow("accented") << "expert@vetlán.test" << "Demo2023" << "Не верный логин" << -1;
        QTest::newRow("full-width") << QString("ｅｘｐｅｒｔ@vetlan.test") << "Demo2023" << "Не верный логин" << -1;
        QTest::newRow("right-to-left mark") << QString("expert@vetlan.test") + QChar(0x200F) << "Demo2023"
                                            << "Не верный логин" << -1;
        QTest::newRow("right-to-left override") << QString("expert@") + QChar(0x202E) + "vetlan.test" << "Demo2023"
                                                << "Не верный логин" << -1;
        // Blanks around a login are dropped, as lookAlikeAccounts() shows, but a trailing control
        // character stays part of it and makes it unknown.
        QTest::newRow("control character") << QString("expert@vetlan.test") + QChar(0x07) << "Demo2023"
                                           << "Не верный логин" << -1;
    }
    void table()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QFETCH(int, expertId);
        LoggedOut s;
        // The names are aliases for the members of s, not copies, so the checks below see what the
        // login changed.
        auto &[p, w, d] = s;
        answer(p, login, password);
        w.item(MenuItem::Login)->trigger();
        // The whole list is compared, so a second error box fails the row just as a missing one
        // does.
        QCOMPARE(p.texts("error"), message.isEmpty() ? QStringList() : QStringList(message));
        QCOMPARE(d.session.expertId, expertId);
        if (expertId > 0) {
            QCOMPARE(d.session.expertName, QString("Соколова Мария Ивановна"));
            QCOMPARE(d.session.login, QString("expert@vetlan.test"));   // the stored address, not the typed text
            QCOMPARE(w.userPanel(), QString("РЭ: Соколова Мария Ивановна"));
            QVERIFY(w.item(MenuItem::Scoring)->isEnabled());
            // Compared as a date, which leaves any time of day out of the check.
            QCOMPARE(Fixture::scalar("SELECT `dateLastEnter` FROM `zet_users` WHERE `id`=1").toDate(), QDate::currentDate());
        } else {
            QCOMPARE(w.userPanel(), QString("Не авторизованный пользователь"));
            QVERIFY(!w.item(MenuItem::Scoring)->isEnabled());
            // The wrong-password row uses this very account, so a failed attempt must not count as
            // its last login. The check relies on the demo data starting with NULL here.
            QVERIFY(Fixture::scalar("SELECT `dateLastEnter` FROM `zet_users` WHERE `id`=1").isNull());
        }
    }

    // Accounts whose stored addresses a folding collation takes for one another: the exact
    // address wins, then one stored with trailing blanks (the server's PAD SPACE comparison), a
    // case-only difference (of any script) is taken only when it is the one match,
    // blanks typed around the address are not part of it, and no look-alike is folded. A login the
    // table cannot even hold is an unknown login.
    void lookAlikeAccounts_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("expertId");
        QTest::newRow("exact, beside a capitalised twin") << "anna@vetlan.test" << "" << 101;
        QTest::newRow("exact capitalised twin") << "Anna@vetlan.test" << "" << 102;
        // Equals neither stored spelling, and both 101 (anna) and 102 (Anna) differ from it by
        // case alone, so the login asks for the exact address instead of picking one.
        QTest::newRow("case only, two candidates") << "ANNA@vetlan.test"
                                                   << "Этот адрес записан у нескольких учётных записей, различающихся "
                                                      "только регистром букв. Введите адрес точно так, как он записан, "
                                                      "или обратитесь к администратору." << -1;
        QTest::newRow("trailing blank stored, not typed") << "boris@vetlan.test" << "" << 103;
        QTest::newRow("Kelvin sign is not k") << QString("\u212Aate@vetlan.test") << "Не верный логин" << -1;
        QTest::newRow("K in other case") << "kate@vetlan.test" << "" << 104;
        QTest::newRow("dotted capital I is not i") << QString("\u0130ra@vetlan.test") << "Не верный логин" << -1;
        QTest::newRow("Cyrillic address") << "пётр@почта.рф" << "" << 105;
        QTest::newRow("Cyrillic address, other case") << "ПЁТР@ПОЧТА.РФ" << "" << 105;
        QTest::newRow("blanks typed around") << "  anna@vetlan.test " << "" << 101;
        // Combines both allowances: the blanks are dropped first, then П against the stored п is a
        // case-only difference with a single candidate.
        QTest::newRow("blanks around a Cyrillic address") << " Пётр@почта.рф  " << "" << 105;
        // U+1F600 lies outside the Basic Multilingual Plane and takes four bytes in UTF-8.
        QTest::newRow("emoji login") << QString("anna\U0001F600@vetlan.test") << "Не верный логин" << -1;
        QTest::newRow("sign no table in cp1251 holds") << QString("anna\u2260@vetlan.test") << "Не верный логин" << -1;
    }
    void lookAlikeAccounts()
    {
        QFETCH(QString, login);
        QFETCH(QString, message);
        QFETCH(int, expertId);
        // Copies account 1 with its password hash, so "Demo2023" fits every added account and the
        // outcome depends on the address alone. The first arg() fills %1 with the id, the second
        // %2 with the address.
        const QString copy = "INSERT INTO `zet_users` (`id`,`email`,`password`,`surname`,`name`,`patronymic`,`roleID`,`isActive`) "
                             "SELECT %1, '%2', `password`, `surname`, `name`, `patronymic`, 5, 1 FROM `zet_users` WHERE `id`=1";
        Fixture::exec(copy.arg(101).arg("anna@vetlan.test"));
        Fixture::exec(copy.arg(102).arg("Anna@vetlan.test"));
        Fixture::exec(copy.arg(103).arg("boris@vetlan.test "));
        Fixture::exec(copy.arg(104).arg("Kate@vetlan.test"));
        Fixture::exec(copy.arg(105).arg("пётр@почта.рф"));
        Fixture::exec(copy.arg(106).arg("ira@vetlan.test"));
        LoggedOut s;
        auto &[p, w, d] = s;
        answer(p, login, "Demo2023");
        w.item(MenuItem::Login)->trigger();
        QCOMPARE(p.texts("error"), message.isEmpty() ? QStringList() : QStringList(message));
        QVERIFY(p.texts("toplevel").isEmpty());   // never the server's own error
        // The id tells which of the near-identical accounts was chosen; the name could not, since
        // all the copies share it.
        QCOMPARE(d.session.expertId, expertId);
    }

    // The user panel as the login orders it: reset before a wrong password's box, and the
    // expert's name shown even when writing the last-login date fails.
    void userPanelOrder()
    {
        LoggedOut s;
        auto &[p, w, d] = s;
        answer(p, "expert@vetlan.test", "Demo2023");
        w.item(MenuItem::Login)->trigger();
        QCOMPARE(w.userPanel(), QString("РЭ: Соколова Мария Ивановна"));
        QString behindTheBox;
        // The handler reads the panel while the box is up. Reading it after the login would give
        // the same text whether the reset came before or after the box.
        p.onBox = [&] { behindTheBox = w.userPanel(); };
        answer(p, "expert@vetlan.test", "wrong");
        w.item(MenuItem::Login)->trigger();
        QCOMPARE(behindTheBox, QString("Не авторизованный пользователь"));
        // Makes each later UPDATE of the table fail. It is created after the first login, which
        // has to write its date, and stays quiet during the password check, which only reads.
        Fixture::rootSql("CREATE TRIGGER `no_last_enter` BEFORE UPDATE ON `zet_users` FOR EACH ROW "
                      "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='read only'");
        answer(p, "expert@vetlan.test", "Demo2023");
        w.item(MenuItem::Login)->trigger();
        // The failed date write is reported in the top-level box, yet the checks below find the
        // expert logged in: the error does not undo the login.
        QVERIFY(p.texts("toplevel").last().contains("read only"));
        QCOMPARE(w.userPanel(), QString("РЭ: Соколова Мария Ивановна"));
        QCOMPARE(d.session.expertId, 1);
    }

    // Takes one window through a success, a cancel, an unreadable hash and a wrong password, since
    // each outcome is judged by what it leaves of the session before it.
    void sessionAcrossAttempts()
    {
        LoggedOut s;
        auto &[p, w, d] = s;
        answer(p, "expert@vetlan.test", "Demo2023");
        w.item(MenuItem::Login)->trigger();
        QCOMPARE(d.session.expertId, 1);
        // "x" is no account, so if the cancelled text were used, an error would follow and the
        // session would end.
        answer(p, "x", "y", false);                 // cancel keeps the session
        w.item(MenuItem::Login)->trigger();
        QCOMPARE(d.session.expertId, 1);
        // a stored hash of another bcrypt version: the top-level box, the session untouched
        Fixture::exec("UPDATE `zet_users` SET `password`=REPLACE(`password`,'$2a$','$2b$') WHERE `id`=2");
        answer(p, "expert2@vetlan.test", "Demo2024");
        w.item(MenuItem::Login)->trigger();
        // The hash error leaves the login before the session and panel are reset, whereas a wrong
        // password resets them. Moving the reset ahead of the hash check would break the next two
        // checks.
        QCOMPARE(p.texts("toplevel"), QStringList("Invalid hash string"));
        QCOMPARE(d.session.expertId, 1);
        QCOMPARE(w.userPanel(), QString("РЭ: Соколова Мария Ивановна"));
        // a failed second login logs the first expert out, keeping the name and the address
        answer(p, "expert@vetlan.test", "wrong");
        w.item(MenuItem::Login)->trigger();
        // Only the id is reset, so expertId, not the name or address, tells whether somebody is
        // logged in.
        QCOMPARE(d.session.expertId, -1);
        QCOMPARE(d.session.expertName, QString("Соколова Мария Ивановна"));
        QCOMPARE(d.session.login, QString("expert@vetlan.test"));
    }

    // Typed passwords show as stars in both password fields.
    void passwordsShowAsStars()
    {
        LoginDialog login;
        ChangePasswordDialog change;
        login.show();
        change.show();
        QTest::keyClicks(login.passwordEdit, "Demo");
        QTest::keyClicks(change.passwordEdit, "new");
        // Qt's own mask character depends on the style, so the asterisk has to be set in both
        // dialogs. displayText() gives the masked form, text() the real one.
        QCOMPARE(login.passwordEdit->displayText(), QString("****"));
        QCOMPARE(change.passwordEdit->displayText(), QString("***"));
        QCOMPARE(login.passwordEdit->text(), QString("Demo"));
    }

    // Failures are logged with their command and reason; passwords and hashes never are.
    void failuresLoggedWithoutSecrets()
    {
        // Test mode redirects the QStandardPaths locations, so it is switched on before the log's
        // path is first asked for.
        QStandardPaths::setTestModeEnabled(true);
        QFile::remove(EventLog::path());
        // Read before the UPDATE below, so this copy still begins with $2a$ while the table then
        // holds $2b$.
        const QString storedHash = Fixture::scalar("SELECT `password` FROM `zet_users` WHERE `id`=2").toString();
        Fixture::exec("UPDATE `zet_users` SET `password`=REPLACE(`password`,'$2a$','$2b$') WHERE `id`=2");
        LoggedOut s;
        auto &[p, w, d] = s;
        // Two different failures are logged: a wrong password for the first account, then an
        // unreadable hash for the second, whose typed password is the right one.
        answer(p, "expert@vetlan.test", "Geheim-42");
        w.item(MenuItem::Login)->trigger();
        answer(p, "expert2@vetlan.test", "Demo2024");
        w.item(MenuItem::Login)->trigger();
        QFile log(EventLog::path());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        // In the log a tab separates the command from the reason.
        QVERIFY2(text.contains("Авторизация\tНе верный пароль или учетная запись заблокирована"), qPrintable(text));
        QVERIFY2(text.contains("Авторизация\tInvalid hash string"), qPrintable(text));
        // mid(7) drops the prefix "$2a$10$", seven characters, and leaves salt and digest. That
        // tail is the same before and after the change to $2b$, so it finds either form of the
        // hash.
        for (const QString &secret : {QString("Geheim-42"), QString("Demo2024"), storedHash, storedHash.mid(7)})
            QVERIFY2(!text.contains(secret), qPrintable(secret));
        QVERIFY(!text.contains("$2"));
    }

    // A stored hash of cost 31 would hold the check for hours: refused at once as malformed.
    void highCostHash()
    {
        // The cost is a power of two: 31 instead of 10 means 2^21, about two million, times the
        // work. If the pattern did not match, the hash would stay valid and the login would
        // succeed, failing the test.
        Fixture::exec("UPDATE `zet_users` SET `password`=REPLACE(`password`,'$2a$10$','$2a$31$') WHERE `id`=2");
        LoggedOut s;
        auto &[p, w, d] = s;
        answer(p, "expert2@vetlan.test", "Demo2024");
        w.item(MenuItem::Login)->trigger();
        QCOMPARE(p.texts("toplevel"), QStringList("Invalid hash string"));
        QCOMPARE(d.session.expertId, -1);
    }

    // A blank password field is checked against the hash like any other password, not refused
    // beforehand.
    void emptyPasswordHash()
    {
        // A bcrypt hash consists of letters, digits, "$", "." and "/", so it can stand between SQL
        // quotes without escaping.
        Fixture::exec(QString("UPDATE `zet_users` SET `password`='%1' WHERE `id`=2").arg(QString(Bcrypt::hashPassword(""))));
        LoggedOut s;
        auto &[p, w, d] = s;
        answer(p, "expert2@vetlan.test", "");
        w.item(MenuItem::Login)->trigger();
        QCOMPARE(d.session.expertId, 2);
    }

    void announcement_data()
    {
        QTest::addColumn<QString>("row");       // VALUES of (isActive, BodyAdv, ColorCanvas); empty: no row
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("background");
        QTest::newRow("demo RTF with \\'hh escapes") << "" << true
            << "Уважаемые эксперты!\nПроверка работ регионального этапа завершается 25 декабря.\n"
               "Комментарий обязателен для каждого задания ниже максимального балла.\n"
            << QColor(0xFF, 0xF8, 0xF0);   // 15792383 = 00F0F8FF
        QTest::newRow("\\u escapes, red") << "(1, '{\\\\rtf1\\\\ansi\\\\uc1 \\\\u1055?\\\\u1088?\\\\u1080?\\\\u-3913?}', 255)"
            << true << QString("При") + QChar(0xF0B7) << QColor(Qt::red);
        // A body without an RTF header is shown as it stands.
        QTest::newRow("plain Cyrillic text") << "(1, 'Проверка до 25 декабря', 16777215)" << true
            << "Проверка до 25 декабря" << QColor(Qt::white);
        // An active announcement is shown even when it has no text; the switch decides, not the
        // content.
        QTest::newRow("empty text") << "(1, '', 16777215)" << true << "" << QColor(Qt::white);
        QTest::newRow("switched off") << "(0, '{\\\\rtf1 x}', 255)" << false << "" << QColor();
        QTest::newRow("switch 2 is off") << "(2, '{\\\\rtf1 x}', 255)" << false << "" << QColor();
        QTest::newRow("no row") << "-" << false << "" << QColor();
    }
    void announcement()
    {
        QFETCH(QString, row);
        QFETCH(bool, shown);
        QFETCH(QString, text);
        QFETCH(QColor, background);
        // Three cases: an empty row keeps the demo announcement, "-" leaves the table empty, and
        // any other text becomes the table's single row.
        if (!row.isEmpty()) {
            Fixture::exec("DELETE FROM `zet_advertisement1`");
            // chopped(1) takes off the closing parenthesis so that the role can be added: "(1, '',
            // 16777215)" becomes "(1, '', 16777215, 5)".
            if (row != "-")
                Fixture::exec("INSERT INTO `zet_advertisement1` (`isActive`, `BodyAdv`, `ColorCanvas`, `roleID`) VALUES "
                              + row.chopped(1) + ", 5)");
        }
        LoggedOut s;
        auto &[p, w, d] = s;
        answer(p, "expert@vetlan.test", "Demo2023");
        w.item(MenuItem::Login)->trigger();
        QCOMPARE(d.session.expertId, 1);
        QVERIFY(p.boxes.isEmpty());
        QCOMPARE(viewed.size(), shown ? 1 : 0);
        if (shown) {
            QCOMPARE(viewed[0].text, text);
            QCOMPARE(viewed[0].background, background);
            // every successful login shows it again
            w.item(MenuItem::Login)->trigger();
            // The handler from answer() is still installed and types the same login again, so the
            // count goes from 1 to 2.
            QCOMPARE(viewed.size(), 2);
        }
    }

    // The demo announcement's formatting survives: bold, colour, italic.
    void announcementFormatting()
    {
        DataModule d;
        AnnouncementViewer viewer;
        // Fills the viewer directly, without a login, so that the document itself can be examined
        // and not just its plain text.
        viewer.fillFromDatabase();
        const QTextDocument &doc = *viewer.textView->document();
        // The complete list is compared, so bold text anywhere else in the announcement fails too.
        QCOMPARE(boldRuns(doc), QStringList({"Уважаемые эксперты!", "25 декабря"}));
        QCOMPARE(formatAt(doc, "25 декабря").foreground().color(), QColor(192, 0, 0));
        QCOMPARE(formatAt(doc, "Уважаемые").fontPointSize(), 16.0);
        QVERIFY(formatAt(doc, "Комментарий").fontItalic());
        // The letter built with QChar is a Latin e, which looks like the Cyrillic one; a title
        // retyped wholly in Cyrillic would not compare equal.
        QCOMPARE(viewer.windowTitle(), QString("Объявлени") + QChar('e') + " в АИС");
        QCOMPARE(viewer.size(), QSize(695, 422));
    }

    // A many-megabyte announcement is read only up to the limit and says it was cut.
    void longAnnouncementIsCut()
    {
        // 600 * 1024 repeats of five characters make 3,072,000 characters. The word "end" comes
        // last, so its absence from the shown text proves that reading stopped early.
        const QString body = "{\\\\rtf1 " + QString("word ").repeated(600 * 1024) + "\\\\par end}";
        Fixture::exec("UPDATE `zet_advertisement1` SET `BodyAdv`='" + body + "', `isActive`=1");
        LoggedOut s;
        auto &[p, w, d] = s;
        answer(p, "expert@vetlan.test", "Demo2023");
        w.item(MenuItem::Login)->trigger();
        QCOMPARE(viewed.size(), 1);
        QVERIFY(viewed[0].text.endsWith(Rtf::cutNote()));
        QVERIFY(!viewed[0].text.contains("end"));
        // (the reader breaks a run of a thousand characters: one more character each)
        QVERIFY(viewed[0].text.size() <= Rtf::kDefaultLimit * 1001 / 1000 + Rtf::cutNote().size() + 1);
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included after it.
QTEST_MAIN(TestLogin)
#include "test_login.moc"
