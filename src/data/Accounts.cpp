#include "data/Accounts.h"

#include <QRandomGenerator>

#include "data/DataModule.h"
#include "data/DataOperations.h"
#include "data/Text.h"
#include "hashing/Bcrypt.h"

namespace Accounts {

namespace {

const QString kSenderName = QStringLiteral("Образовательный центр \"Ветлан\"");

void run(const RunSlow &runSlow, const std::function<void()> &step)
{
    if (runSlow)
        runSlow(step);
    else
        step();
}

bool sendLetter(const QString &subject, const QString &address, const QString &body, const RunSlow &runSlow)
{
    bool sent = false;
    run(runSlow, [&] { sent = dataModule->sendMail(subject, kSenderName, address, body); });
    return sent;
}

} // namespace

// A refused login logs the expert out; the name and address stay as they were.
LoginResult logIn(ExpertSession &session, const QString &login, const QString &password, const RunSlow &runSlow,
                  const std::function<void()> &loggedIn)
{
    std::optional<Account> account;
    try {
        if (Text::isPlainLogin(login))
            account = findActiveExpert(login);
    } catch (const AmbiguousLogin &e) {
        session.expertId = -1;
        return {Login::Ambiguous, e.message()};
    }
    if (!account) {
        session.expertId = -1;
        return {Login::UnknownLogin, {}};
    }
    bool matches = false;
    // a stored hash of high cost takes long
    run(runSlow, [&] { matches = Bcrypt::checkPassword(password, account->hash); });
    if (!matches) {
        session.expertId = -1;
        return {Login::WrongPassword, {}};
    }
    session.expertId = account->id;
    session.expertName = account->fio;
    session.login = account->email;   // letters go to the stored address
    if (loggedIn)
        loggedIn();
    markLastEnter(account->id);
    return {Login::LoggedIn, {}};
}

QString letterBody(PasswordLetter kind, const QString &password)
{
    const QString heading = kind == PasswordLetter::NewPassword
        ? QStringLiteral("<P align=\"center\"><B>Ваш новый пароль:</B></P><P align=\"center\"><B><font size=\"+2\">")
        : QStringLiteral("<P align=\"center\"><B>Ваш пароль:</B></P><P align=\"center\"><B><font size=\"+2\">");
    return heading + password.toHtmlEscaped() + QStringLiteral("</font></B></P>")
        + QStringLiteral("<p align=\"center\"><Font color=\"blue\">Это письмо создано автоматически. Не отвечайте на него.</font></p>")
        + QStringLiteral("<p align=\"center\"><Font color=\"blue\">Если это письмо адресовано не Вам, удалите его.</font></p>");
}

QString generatePassword(int length)
{
    QString result;
    for (int i = 0; i <= length; ++i)
        result += QChar(u'A' + QRandomGenerator::system()->bounded(26));
    return result;
}

bool changePassword(const ExpertSession &session, const QString &password, const RunSlow &runSlow)
{
    setPasswordHash(session.expertId, Bcrypt::hashPassword(password));
    return sendLetter(QStringLiteral("Изменение пароля"), session.login, letterBody(PasswordLetter::NewPassword, password), runSlow);
}

RecoveryResult recoverPassword(const QString &login, const RunSlow &runSlow)
{
    const std::optional<Account> account = Text::isPlainLogin(login) ? findAnyAccount(login) : std::nullopt;
    if (!account)
        return {Recovery::NotFound, {}};
    // the letter goes to the address on record, never to the typed text
    const QString address = account->email;
    const QString password = generatePassword(7);
    // The new password counts only once the letter that tells it has been taken by the server.
    Transaction transaction(*dataModule);
    setPasswordHash(account->id, Bcrypt::hashPassword(password));
    if (!sendLetter(QStringLiteral("Восстановление пароля"), address, letterBody(PasswordLetter::Recovery, password), runSlow))
        return {Recovery::LetterFailed, address};
    transaction.commit();
    return {Recovery::Sent, address};
}

} // namespace Accounts
