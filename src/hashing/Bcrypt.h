#pragma once
#include <QByteArray>
#include <QString>

#include "hashing/Blowfish.h"

// bcrypt over Blowfish, "$2a$" hash strings. No instance data: every operation is static, keeps
// its state on its own stack and may run on any thread. Failures raise VardexError.
class Bcrypt {
public:
    static constexpr int kCost = 10;
    static constexpr int kSaltLength = 16;
    static constexpr int kMaxStoredCost = 16;   // the highest cost a stored hash string may carry

    static QByteArray hashPassword(const QString &password);                       // hash string
    static QByteArray hashPassword(const QString &password, const QByteArray &salt, int cost);   // 24 bytes
    static bool checkPassword(const QString &password, const QByteArray &expectedHashString);
    static bool checkPassword(const QString &password, const QByteArray &salt, const QByteArray &hash, int Cost);
    static QByteArray generateSalt();
    static bool parseHashString(const QByteArray &hashString, QString &version, int &Cost, QByteArray &Salt);
    static QByteArray formatHashString(int cost, const QByteArray &salt, const QByteArray &hash);
    static QByteArray base64Encode(const QByteArray &data, int BytesToEncode);
    static QByteArray base64Decode(const QByteArray &s);
    static QByteArray utf8Of(const QString &Source);
    static QByteArray cryptCore(int Cost, const QByteArray &Key, const QByteArray &salt);
    static BlowfishState eksBlowfishSetup(int Cost, const QByteArray &salt, const QByteArray &key);
    static void expandState(BlowfishState &state, const QByteArray &salt, const QByteArray &key);

    static bool selfTest();
    static bool selfTestA();
    static bool selfTestB();
    static bool selfTestC();
    static bool selfTestD();
};
