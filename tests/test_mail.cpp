// Mail, password change and password recovery against the real database and the local SMTP
// server (STARTTLS required, AUTH LOGIN, letters kept as files).
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QTimeZone>
#include <QtTest>

#include "RecordingPlatform.h"
#include "data/Accounts.h"
#include "data/Mail.h"
#include "data/Text.h"
#include "Session.h"
#include "TestFixture.h"
#include "data/EventLog.h"
#include "app/AnnouncementViewer.h"
#include "app/MainWindow.h"
#include "data/DataModule.h"
#include "hashing/Bcrypt.h"
#include "login/LoginDialog.h"
#include "login/PasswordDialogs.h"

namespace {

// One letter as letters() reads it from its file: subject and sender are decoded, the body is
// decoded from base64, and a header that is absent leaves its field empty.
struct Letter {
    QString envelopeTo, subject, from, contentType, body;
};

// RFC 2047 words of a header, decoded and joined.
QString decodeHeader(const QString &value)
{
    static const QRegularExpression word(R"(=\?UTF-8\?B\?([^?]*)\?=)");
    // The bytes of all words are collected before the UTF-8 is decoded, so a character split
    // between two words still comes out whole.
    QByteArray utf8;
    auto it = word.globalMatch(value);
    if (!it.hasNext())
        return value;
    while (it.hasNext())
        utf8 += QByteArray::fromBase64(it.next().captured(1).toLatin1());
    // Text after the last word is kept: "=?UTF-8?B?QQ==?= x" gives "A x". Text in front of the
    // first word is dropped.
    return QString::fromUtf8(utf8) + value.mid(value.lastIndexOf("?=") + 2);
}

// Reads the letters in order of file name. The folder can be given because one test runs a mail
// server of its own with a separate folder.
QList<Letter> letters(const QString &folder = Fixture::lettersDir())
{
    QList<Letter> out;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({"*.eml"}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::ReadOnly);
        const QByteArray raw = f.readAll();
        // The first empty line ends the headers; its four bytes are skipped when the body is
        // taken.
        const qsizetype split = raw.indexOf("\r\n\r\n");
        // unfold the headers, then read them
        const QString head = QString::fromLatin1(raw.left(split)).replace("\r\n ", " ");
        Letter l;
        for (const QString &line : head.split("\r\n")) {
            // Splits at the first colon only, so further colons stay in the value.
            const QString key = line.section(':', 0, 0), value = line.section(':', 1).trimmed();
            if (key == "X-Envelope-To")
                l.envelopeTo = value;
            else if (key == "Subject")
                l.subject = decodeHeader(value);
            else if (key == "From")
                l.from = decodeHeader(value.left(value.indexOf(" <")).replace("?= =?", "?==?"));
            else if (key == "Content-Type")
                l.contentType = value;
        }
        // fromBase64() passes over the line breaks inside the encoded body.
        l.body = QString::fromUtf8(QByteArray::fromBase64(raw.mid(split + 4)));
        out << l;
    }
    return out;
}

// Converting the HTML to plain text also turns entities back into characters, so a password with
// "<" or "&" can be compared as typed. A letter with fewer than two lines gives an empty string.
QString letterPassword(const Letter &l)
{
    // the password is the second paragraph of the letter as a reader sees it
    return QTextDocumentFragment::fromHtml(l.body).toPlainText().split('\n').value(1);
}

void clearLetters()
{
    QDir dir(Fixture::lettersDir());
    for (const QString &name : dir.entryList({"*.eml"}, QDir::Files))
        dir.remove(name);
}

// The address is put into the SQL as it is, so it must not contain a quote.
QString hashOf(const QString &email)
{
    return Fixture::scalar("SELECT `password` FROM `zet_users` WHERE `email`='" + email + "'").toString();
}

// Listening without a port number lets the system choose one. The socket closes on return, so the
// port then has no listener, which the "mail server down" case relies on.
int freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

// One dialog answer per kind of dialog; announcements are closed as they come.
void answerDialogs(RecordingPlatform &p, const QString &login, const QString &password, const QString &typed)
{
    // The texts are copied because the handler outlives this call. It serves every dialog until
    // replaced, and typed goes to whichever of the password-change and recovery dialogs opens.
    p.onDialog = [=](QDialog &d) {
        if (auto *l = qobject_cast<LoginDialog *>(&d)) {
            l->loginEdit->setText(login);
            l->passwordEdit->setText(password);
            return int(QDialog::Accepted);
        }
        if (auto *c = qobject_cast<ChangePasswordDialog *>(&d)) {
            c->passwordEdit->setText(typed);
            return int(QDialog::Accepted);
        }
        if (auto *f = qobject_cast<PasswordRecoveryDialog *>(&d)) {
            f->loginEdit->setText(typed);
            return int(QDialog::Accepted);
        }
        return int(QDialog::Accepted);
    };
}

// A logged-out program with one call per menu command; each call sets the dialog answers before it
// triggers the command. The inherited constructors let a test pass its own configuration.
struct Station : LoggedOut {
    using LoggedOut::LoggedOut;
    // The result is read from the session, so false means a failed login only if nobody was logged
    // in before.
    bool login(const QString &login, const QString &password)
    {
        answerDialogs(platform, login, password, {});
        window.item(MenuItem::Login)->trigger();
        return data.session.expertId > 0;
    }
    void change(const QString &typed)
    {
        answerDialogs(platform, {}, {}, typed);
        window.item(MenuItem::ChangePassword)->trigger();
    }
    void recover(const QString &typed)
    {
        answerDialogs(platform, {}, {}, typed);
        window.item(MenuItem::RecoverPassword)->trigger();
    }
};

} // namespace

// Password change and recovery are checked from both ends: what the letter says and what hash the
// table holds, then whether a fresh program accepts that password. Where a command must fail, the
// tests expect no letter and an unchanged password.
class TestMail : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        Fixture::loadDemo();
        // Announcements are switched off so that logins in these tests open no further dialog.
        Fixture::exec("UPDATE `zet_advertisement1` SET `isActive`=0");
        clearLetters();
    }

    void changePassword()
    {
        {
            Station s;
            // Typed with capitals on purpose, so the letter's recipient below shows whether the
            // stored or the typed address was used.
            QVERIFY(s.login("Expert@Vetlan.test", "Demo2023"));
            const QString before = hashOf("expert@vetlan.test");
            // Blanks and a tab alone count as no password: an error appears and the hash stays as
            // it was.
            s.change("  \t ");
            QCOMPARE(s.platform.texts("error"), QStringList("Не введен новый пароль"));
            QCOMPARE(hashOf("expert@vetlan.test"), before);

            // The surrounding blanks are dropped, leaving a<&b"ж. The characters <, & and \" show
            // whether the letter escapes HTML, and ж whether it keeps the encoding.
            s.change("  a<&b\"ж ");
            QCOMPARE(s.platform.texts("information"),
                     QStringList("На электронную почту expert@vetlan.test Вам отправлен новый пароль."));
            QVERIFY(Bcrypt::checkPassword("a<&b\"ж", hashOf("expert@vetlan.test").toUtf8()));
            const QList<Letter> sent = letters();
            QCOMPARE(sent.size(), 1);
            QCOMPARE(sent[0].envelopeTo, QString("expert@vetlan.test"));   // the stored address, not as typed
            QCOMPARE(sent[0].subject, QString("Изменение пароля"));
            QCOMPARE(sent[0].contentType, QString("text/html; charset=UTF-8"));
            QCOMPARE(sent[0].from, QString("Образовательный центр \"Ветлан\""));
            QVERIFY(sent[0].body.contains("Ваш новый пароль:"));
            QCOMPARE(letterPassword(sent[0]), QString("a<&b\"ж"));
            QVERIFY(sent[0].body.contains("Это письмо создано автоматически. Не отвечайте на него."));
        }
        // The block above has ended, so the first window is gone and these logins start with no
        // session.
        Station again;
        QVERIFY(!again.login("expert@vetlan.test", "Demo2023"));
        // The login compares the password field untrimmed, so the form with blanks fails although
        // it was typed that way when changing it.
        QVERIFY(!again.login("expert@vetlan.test", "  a<&b\"ж "));
        QVERIFY(again.login("expert@vetlan.test", "a<&b\"ж"));
    }

    void recoveryChecks_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("blanks only") << "   " << "Не введен логин ";
        // An address needs both an at sign and a full stop, in no fixed order: "Secret.Pa55@x"
        // below passes this check and is looked up in the table.
        QTest::newRow("no full stop") << "expert@vetlantest" << "Введенный логин не является адресом электронной почты";
        QTest::newRow("no at sign") << "expert.vetlan.test" << "Введенный логин не является адресом электронной почты";
        // The blanks around the typed text are missing from the message, which quotes the trimmed
        // address.
        QTest::newRow("unknown address") << " nobody.x@vetlan.test " << "Пользователь с логином nobody.x@vetlan.test не найден в БД";
        // a password typed into the login box by mistake: shown, never written to the log
        QTest::newRow("password typed as login") << "Secret.Pa55@x" << "Пользователь с логином Secret.Pa55@x не найден в БД";
        // an attacker's look-alike domains: none of them is the expert's account
        QTest::newRow("accented look-alike") << "expert@vetlán.test" << "Пользователь с логином expert@vetlán.test не найден в БД";
        QTest::newRow("full-width look-alike") << "ｅxpert@vetlan.test" << "Пользователь с логином ｅxpert@vetlan.test не найден в БД";
        QTest::newRow("right-to-left override") << QString("expert@vetlan.test") + QChar(0x202E)
            << QString("Пользователь с логином expert@vetlan.test") + QChar(0x202E) + " не найден в БД";
    }
    void recoveryChecks()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        const QString before = hashOf("expert@vetlan.test");
        // Starts with no log, so whatever is found afterwards was written by this row.
        QFile::remove(EventLog::path());
        Station s;
        s.recover(typed);
        QCOMPARE(s.platform.texts("error"), QStringList(message));
        QFile log(EventLog::path());
        const QByteArray logged = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
        // The blanks-only row trims to an empty text, which every log would contain, so it is
        // exempted. A log that was never created counts as empty.
        QVERIFY2(Text::trimControls(typed).isEmpty() || !logged.contains(Text::trimControls(typed).toUtf8()), logged.constData());
        QVERIFY(letters().isEmpty());
        QCOMPARE(hashOf("expert@vetlan.test"), before);
    }

    void recoverySends_data()
    {
        QTest::addColumn<QString>("typed");
        // Recovery sends a password to participants and blocked accounts too, but a valid password
        // does not open the program to them.
        QTest::addColumn<bool>("canLogIn");
        QTest::newRow("expert") << "expert2@vetlan.test" << true;
        QTest::newRow("participant") << "p1003@school.test" << false;
        QTest::newRow("blocked expert") << "blocked@vetlan.test" << false;
        QTest::newRow("typed in capitals") << "EXPERT2@VETLAN.TEST" << true;
    }
    void recoverySends()
    {
        QFETCH(QString, typed);
        QFETCH(bool, canLogIn);
        // Lowercasing gives the stored address since the demo accounts used here are stored in
        // small letters; the capitals row must yield it in the message and on the envelope.
        const QString email = typed.toLower();   // the stored address
        QString password;
        {
            Station s;
            s.recover("  " + typed + "\t");
            QCOMPARE(s.platform.texts("information"), QStringList("На электронную почту " + email + " Вам отправлен пароль."));
            QCOMPARE(s.data.session.expertId, -1);   // recovery logs nobody in
            const QList<Letter> sent = letters();
            QCOMPARE(sent.size(), 1);
            QCOMPARE(sent[0].envelopeTo, email);
            QCOMPARE(sent[0].subject, QString("Восстановление пароля"));
            QVERIFY(sent[0].body.startsWith("<P align=\"center\"><B>Ваш пароль:</B></P>"));
            password = letterPassword(sent[0]);
            QVERIFY2(QRegularExpression("^[A-Z]{8}$").match(password).hasMatch(), qPrintable(password));
            // The password in the letter and the hash in the table must belong together, or the
            // recipient would be locked out.
            QVERIFY(Bcrypt::checkPassword(password, hashOf(email).toUtf8()));
        }
        Station other;
        QCOMPARE(other.login(email, password), canLogIn);
    }

    // When the letter cannot go out, the old password keeps working.
    void recoveryWithoutLetter_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<int>("port");   // 0: the local server
        QTest::newRow("mail server down") << "expert2@vetlan.test" << freePort();
        // The server runs and the account exists, but the letter's recipient is turned down, so
        // the failure comes later than a refused connection.
        QTest::newRow("recipient refused") << "someone@nowhere.test" << 0;
    }
    void recoveryWithoutLetter()
    {
        QFETCH(QString, email);
        QFETCH(int, port);
        // Account 2 takes the row's address, so the lookup succeeds and the sending is what fails.
        Fixture::exec("UPDATE `zet_users` SET `email`='" + email + "' WHERE `id`=2");
        // A copy, so the changed port applies to this Station alone; the one created below uses
        // the normal settings.
        Config cfg = Config::get();
        if (port)
            cfg.smtpPort = port;
        {
            Station s(cfg);
            s.recover(email);
            QCOMPARE(s.platform.texts("toplevel").size(), 1);
            QVERIFY(s.platform.texts("toplevel")[0].startsWith("Ошибка отправки письма: "));
            QVERIFY(s.platform.texts("information").isEmpty());
            QVERIFY(letters().isEmpty());
        }
        // The old password has to work after the failure, so a new hash must not remain in the
        // table unless its letter went out.
        Station other;
        QVERIFY(other.login(email, "Demo2024"));
    }

    // The mail account's password never travels in the clear or to an unverified server.
    void refusesInsecureServers()
    {
        QTemporaryDir dir;
        const int port = freePort();
        QProcess plain;
        // Both output streams are merged so that the AUTH lines are found whichever one the server
        // prints them to.
        plain.setProcessChannelMode(QProcess::MergedChannels);
        // The server gets the right user and password and lacks only STARTTLS, so nothing else can
        // explain the refusal.
        plain.start("/usr/bin/python3", {Fixture::sourceDir() + "/services/mail/smtpd.py", "--no-starttls", "--port",
                                         QString::number(port), "--user", Config::get().smtpUser, "--password",
                                         Config::get().smtpPassword, "--letters", dir.path()});
        QVERIFY(plain.waitForStarted());
        // A started process may not be listening yet, so connections are tried, up to 200 ms each,
        // for at most ten seconds. The lambda is called on the spot because the macro takes an
        // expression.
        QTRY_VERIFY_WITH_TIMEOUT([&] { QTcpSocket t; t.connectToHost("127.0.0.1", port); return t.waitForConnected(200); }(), 10000);
        Config cfg = Config::get();
        cfg.smtpPort = port;
        QVERIFY_THROWS_EXCEPTION(std::exception, Mail::send(cfg, "s", "n", "expert@vetlan.test", "b"));
        // The server is ended before its output is read, so the output is complete.
        plain.terminate();
        plain.waitForFinished();
        // the server prints one "AUTH ..." line per authentication attempt
        QVERIFY(!QString::fromUtf8(plain.readAll()).contains(QRegularExpression("(^|\n)AUTH ")));
        QVERIFY(letters(dir.path()).isEmpty());

        // the local CA is not among the system's: its certificate is refused
        Config untrusted = Config::get();
        // This time the normal local server is used, which does offer STARTTLS; without the CA
        // file only its certificate stands in the way.
        untrusted.smtpCaFile.clear();
        QVERIFY_THROWS_EXCEPTION(std::exception, Mail::send(untrusted, "s", "n", "expert@vetlan.test", "b"));
        QVERIFY(letters().isEmpty());
    }

    void generatedPasswords()
    {
        // The length is the argument plus one: -1 gives nothing, 0 one letter, 9 ten.
        QCOMPARE(Accounts::generatePassword(-1), QString());
        QCOMPARE(Accounts::generatePassword(0).size(), 1);
        // 2600 passwords of ten letters are 26,000 letters, or 1000 for each of the 26. The
        // standard deviation is about 31, so the tolerance of 200 is more than six times that and
        // chance alone will hardly fail the test.
        QList<int> counts(26, 0);
        for (int i = 0; i < 2600; ++i) {
            const QString p = Accounts::generatePassword(9);
            QCOMPARE(p.size(), 10);
            for (QChar c : p) {
                // Checked before the letter is used as an index; a failed check leaves the test,
                // so counts is not accessed out of range.
                QVERIFY(c >= 'A' && c <= 'Z');
                ++counts[c.unicode() - 'A'];
            }
        }
        for (int n : counts)   // 1000 expected per letter
            QVERIFY2(n > 800 && n < 1200, qPrintable(QString::number(n)));
    }
};

QTEST_MAIN(TestMail)
#include "test_mail.moc"
