// Password hashing: the published vectors, the stored-string edge cases, and a cross-check of
// random passwords and salts against the system's libxcrypt.
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>
#include <crypt.h>

#include "base/VardexError.h"
#include "hashing/Bcrypt.h"

namespace {
// Characters 0 to 6 hold version and cost, 7 to 28 the 22 salt characters, 29 to 59 the 31 hash
// characters; the damaged rows below are made by these positions.
const QByteArray kAbc6 = "$2a$06$If9mjpx5UQdTdK8o4zWuAs0YHzrHM6tf.iqN8.yx.jNN1ILEf7h0i";   // "abc", cost 6
const QByteArray kEmpty6 = "$2a$06$DCq7YPn5Rq63x1Lad4cll.TV4S6ytwfsfvkgY8jIucDrjc8deX1s.";  // "", cost 6

// The string comes by value, so the shared constants stay whole and calls can be nested to change
// two characters. The index must lie inside the string.
QByteArray withAt(QByteArray s, int index, char c)
{
    s[index] = c;
    return s;
}
} // namespace

class TestSecurity : public QObject {
    Q_OBJECT
private slots:
    void selfTest() { QVERIFY(Bcrypt::selfTest()); }

    void newHashStrings()
    {
        // Each call draws its own salt, so equal passwords give different strings, and both still
        // check because the salt is read back from the stored string.
        const QByteArray a = Bcrypt::hashPassword("Пароль-1"), b = Bcrypt::hashPassword("Пароль-1");
        QCOMPARE(a.size(), 60);
        QVERIFY(a.startsWith("$2a$10$"));
        QVERIFY(a != b);
        QVERIFY(Bcrypt::checkPassword("Пароль-1", a));
        QVERIFY(Bcrypt::checkPassword("Пароль-1", b));
        QVERIFY(!Bcrypt::checkPassword("Пароль-2", a));
        QVERIFY(Bcrypt::checkPassword("", Bcrypt::hashPassword("")));
        // the salt comes from a version-4 UUID laid out little-endian: byte 7's high nibble is 4
        QCOMPARE(uint8_t(Bcrypt::generateSalt()[7]) >> 4, 4);
    }

    void storedStrings_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("expected");   // "true", "false" or the error text
        QTest::newRow("right password") << "abc" << kAbc6 << "true";
        QTest::newRow("wrong password") << "abd" << kAbc6 << "false";
        QTest::newRow("empty password") << "" << kEmpty6 << "true";
        QTest::newRow("2b") << "abc" << withAt(kAbc6, 2, 'b') << "Invalid hash string";
        QTest::newRow("2y") << "abc" << withAt(kAbc6, 2, 'y') << "Invalid hash string";
        QTest::newRow("2x") << "abc" << withAt(kAbc6, 2, 'x') << "Invalid hash string";
        QTest::newRow("27 chars") << "abc" << kAbc6.left(27) << "Invalid hash string";
        QTest::newRow("capital A parses, never checks") << "abc" << withAt(kAbc6, 2, 'A') << "false";
        // Dropping the version letter leaves 59 characters, which is the full length for this
        // form; the same hash with one more character is refused further down.
        QTest::newRow("version 2 parses, never checks") << "abc" << QByteArray("$2$") + kAbc6.mid(4) << "false";
        // Only a cost below the range gets the message with the bounds; costs 17, 31 and 32 all
        // read as a malformed string.
        QTest::newRow("cost 03") << "abc" << withAt(withAt(kAbc6, 4, '0'), 5, '3')
                                 << "Blowfish: Cost (3) must be between 4..31";
        // a stored cost above 16 would freeze the check for hours: refused like any malformed hash
        QTest::newRow("cost 17") << "abc" << withAt(withAt(kAbc6, 4, '1'), 5, '7') << "Invalid hash string";
        QTest::newRow("cost 31") << "abc" << withAt(withAt(kAbc6, 4, '3'), 5, '1') << "Invalid hash string";
        QTest::newRow("cost 32") << "abc" << withAt(withAt(kAbc6, 4, '3'), 5, '2') << "Invalid hash string";
        // a stored string of another length, or a cost that is not two digits, is damaged
        QTest::newRow("trailing character") << "abc" << kAbc6 + "x" << "Invalid hash string";
        QTest::newRow("cut to 59") << "abc" << kAbc6.left(59) << "Invalid hash string";
        QTest::newRow("salt only") << "abc" << kAbc6.left(29) << "Invalid hash string";
        // QByteArray::toInt would take "+6" and " 6" as 6, so the two cost characters have to be
        // checked as digits.
        QTest::newRow("cost +6") << "abc" << withAt(kAbc6, 4, '+') << "Invalid hash string";
        QTest::newRow("cost blank 6") << "abc" << withAt(kAbc6, 4, ' ') << "Invalid hash string";
        QTest::newRow("version 2, 60 characters") << "abc" << QByteArray("$2$") + kAbc6.mid(4) + "x" << "Invalid hash string";
        // 22 characters carry 132 bits for a 128-bit salt, so the last one has four spare bits.
        // 'u' is 48 (110000) and 'v' is 49 (110001): the salt bytes come out the same, yet the
        // altered string must not match.
        QTest::newRow("non-canonical salt end") << "abc" << withAt(kAbc6, 28, 'v') << "false";
        QTest::newRow("plus in salt") << "abc" << withAt(kAbc6, 10, '+') << "Invalid base64 hash string";
        QTest::newRow("equals in salt") << "abc" << withAt(kAbc6, 12, '=') << "Invalid base64 hash string";
        // Where char is signed, 0xD0 is negative, so the decoder must not use it as a table index
        // as it stands.
        QTest::newRow("non-ASCII in salt") << "abc" << withAt(kAbc6, 12, char(0xD0)) << "Invalid base64 hash string";
    }
    void storedStrings()
    {
        QFETCH(QString, password);
        QFETCH(QByteArray, stored);
        QFETCH(QString, expected);
        // Folds the three possible results into one string. Error texts are compared word for
        // word, so rewording a message means changing the rows too.
        QString outcome;
        try {
            outcome = Bcrypt::checkPassword(password, stored) ? "true" : "false";
        } catch (const VardexError &e) {
            outcome = e.message();
        }
        QCOMPARE(outcome, expected);
    }

    // Each row tells whether two passwords give the same hash under one salt. Only the first 55
    // UTF-8 bytes count, and the cut goes by bytes, even through the middle of a letter.
    void keyDerivation_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        const QString ascii55(55, 'a'), zh27(27, QChar(0x0436));   // ж is two bytes: 54 bytes
        QTest::newRow("differ after byte 55") << ascii55 + "x" << ascii55 + "y" << true;
        QTest::newRow("differ at byte 55") << QString(54, 'a') + "x" << QString(54, 'a') + "y" << false;
        // з (D0 B7) and ж (D0 B6) share the byte that falls at position 55
        QTest::newRow("cut inside a Cyrillic letter") << zh27 + QChar(0x0437) << zh27 + QChar(0x0436) << true;
        QTest::newRow("unpaired surrogate is U+FFFD") << QString(QChar(0xD800)) + "x" << QString(QChar(0xFFFD)) + "x" << true;
        // The pair encodes to one four-byte sequence; taken as two lone surrogates it would become
        // two U+FFFD, six bytes.
        QTest::newRow("surrogate pair is one letter") << QString::fromUtf8("😀") << QString(QChar(0xFFFD)) + QChar(0xFFFD) << false;
    }
    void keyDerivation()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        const QByteArray salt = Bcrypt::generateSalt();
        // One salt and one cost for both sides leave the password as the only difference; 4 is the
        // lowest cost allowed, and so the quickest.
        QCOMPARE(Bcrypt::hashPassword(a, salt, 4) == Bcrypt::hashPassword(b, salt, 4), same);
    }

    void errors()
    {
        QVERIFY_THROWS_EXCEPTION(VardexError, Bcrypt::base64Encode("ab", 3));
        // Five characters leave one over after a group of four, and its six bits cannot make a
        // byte.
        QVERIFY_THROWS_EXCEPTION(VardexError, Bcrypt::base64Decode("abcde"));
        QVERIFY_THROWS_EXCEPTION(VardexError, Bcrypt::eksBlowfishSetup(10, QByteArray(15, 'x'), "k"));
        // Blowfish takes keys of at most 56 bytes.
        QVERIFY_THROWS_EXCEPTION(VardexError, Bcrypt::eksBlowfishSetup(10, QByteArray(16, 'x'), QByteArray(57, 'k')));
        QVERIFY(Bcrypt::checkPassword("abc", Bcrypt::base64Decode("If9mjpx5UQdTdK8o4zWuAs"),
                                       Bcrypt::hashPassword("abc", Bcrypt::base64Decode("If9mjpx5UQdTdK8o4zWuAs"), 6), 6));
    }

    // Our strings equal libxcrypt's for the same "$2a$" settings: random passwords of 0 to 55
    // UTF-8 bytes (Cyrillic included) and random salts at costs 4 to 6.
    void matchesLibxcrypt()
    {
        // The seed is new on every run and printed on a mismatch; put it into rng to replay the
        // failing case.
        const quint32 seed = QRandomGenerator::system()->generate();
        QRandomGenerator rng(seed);
        // libxcrypt wants this zeroed before its first use; after that it is reused for every
        // round.
        crypt_data data{};
        for (int n = 0; n < 300; ++n) {
            QString password;
            // Gives 0 to 55. Longer passwords would differ by design: libxcrypt reads bytes past
            // the 55th, ours does not.
            const int target = rng.bounded(56);
            while (true) {
                const QChar c = rng.bounded(3) == 0 ? QChar(0x0410 + rng.bounded(64)) : QChar(0x20 + rng.bounded(95));
                // A two-byte letter that would overshoot ends the password, so it may be one byte
                // short of the target.
                if ((password + c).toUtf8().size() > target)
                    break;
                password += c;
            }
            QByteArray salt(16, '\0');
            for (auto &b : salt)
                b = char(rng.bounded(256));
            const int cost = 4 + rng.bounded(3);
            const QByteArray ours = Bcrypt::formatHashString(cost, salt, Bcrypt::hashPassword(password, salt, cost));
            // Version, cost and salt (7 + 22 characters) are all that crypt needs to hash anew.
            const QByteArray setting = ours.left(29);
            const char *theirs = crypt_rn(password.toUtf8().constData(), setting.constData(), &data, sizeof data);
            QVERIFY2(theirs, "libxcrypt refused the setting");
            QVERIFY2(ours == QByteArray(theirs), qPrintable(QString("seed %1, password \"%2\"").arg(seed).arg(password)));
        }
    }

    void passwdTool()
    {
        const QString tool = QCoreApplication::applicationDirPath() + "/../vardex-passwd";
        auto run = [&](const QStringList &args, const QByteArray &input, QByteArray *output = nullptr) {
            QProcess p;
            p.start(tool, args);
            p.write(input);
            // Ends the tool's input, so that it cannot wait for more.
            p.closeWriteChannel();
            p.waitForFinished(30000);
            if (output)
                *output = p.readAllStandardOutput().trimmed();
            return p.exitCode();
        };
        QByteArray hash;
        QCOMPARE(run({}, "Demo 2023 ж\n", &hash), 0);
        QCOMPARE(hash.size(), 60);
        QCOMPARE(run({"--check", hash}, "Demo 2023 ж\n"), 0);
        // The blank before the line end belongs to the password. Exit code 1 means a mismatch, 2 a
        // malformed hash.
        QCOMPARE(run({"--check", hash}, "Demo 2023 ж \n"), 1);
        QCOMPARE(run({"--check", "$2b$10$abc"}, "x\n"), 2);
        QCOMPARE(run({"--self-test"}, ""), 0);
    }
};

// No widgets are used, so the test needs no display, but QProcess and applicationDirPath still
// need the core application.
QTEST_GUILESS_MAIN(TestSecurity)
#include "test_security.moc"
