#include "data/Accounts.h"

#include <QDate>
#include <QRandomGenerator>
#include <optional>

#include "data/DataModule.h"
#include "data/Statements.h"
#include "data/Mail.h"
#include "data/Text.h"
#include "base/VardexError.h"
#include "hashing/Bcrypt.h"

namespace {

// An expert's account: the row whose stored address is exactly the typed login (blanks around it
// left out), else the one row whose address differs from it in letter case only, of any script.
// Nothing else is folded (accents, widths, compatibility characters such as the Kelvin sign, a
// stored trailing blank), whatever the column's collation does.
struct Account {
    int id = 0;
    QByteArray hash;
    QString email;   // as stored, without blanks around it (an import may leave some): letters go here
    QString fio;
};

// Raised when several stored addresses differ from the typed login in letter case only.
class AmbiguousLogin : public VardexError {
public:
    AmbiguousLogin()
        : VardexError(QStringLiteral("Этот адрес записан у нескольких учётных записей, различающихся только регистром букв. "
                                     "Введите адрес точно так, как он записан, или обратитесь к администратору."))
    {
    }
};

// Letter case folded for letters of any script, one for one: a letter becomes its lower case
// only when it is a letter in its own right (unchanged by canonical composition, so the Kelvin sign
// stays apart from "k") and the two are each other's case (so the dotted capital I stays apart from
// "i"). Widths, accents and compatibility characters are never folded into other letters.
QString foldCase(const QString &text)
{
    QList<char32_t> out;
    for (const char32_t c : text.toUcs4()) {
        const char32_t lower = QChar::toLower(c);
        const QString alone = QString::fromUcs4(&c, 1);
        const bool pair = lower != c && QChar::toUpper(lower) == c
            && alone.normalized(QString::NormalizationForm_C) == alone;
        out << (pair ? lower : c);
    }
    return QString::fromUcs4(out.constData(), out.size());
}

// Among the rows the column's collation matched: the exact address, else the only one that
// differs in trailing blanks (an imported address; a PAD SPACE collation, the usual one, ignores
// them as the server did in finding it), else the only one that differs in letter case; several
// of a kind are refused rather than one taken at random.
std::optional<QVariantMap> chooseAccount(const QList<QVariantMap> &rows, const QString &login)
{
    const auto withoutTrailingBlanks = [](QString text) {
        while (text.endsWith(u' '))
            text.chop(1);
        return text;
    };
    QList<QVariantMap> padded, caseOnly;
    for (const QVariantMap &row : rows) {
        const QString stored = row.value(QStringLiteral("email")).toString();
        if (stored == login)
            return row;
        const QString unpadded = withoutTrailingBlanks(stored);
        if (unpadded == login)
            padded << row;
        else if (foldCase(unpadded) == foldCase(login))
            caseOnly << row;
    }
    for (const QList<QVariantMap> *kind : {&padded, &caseOnly}) {
        if (kind->size() > 1)
            throw AmbiguousLogin();
        if (kind->size() == 1)
            return kind->first();
    }
    return std::nullopt;
}

std::optional<QVariantMap> findAccountRow(const QString &queryName, const QString &param, const QString &typed)
{
    // blanks typed before or after the address are not part of it
    const QString login = typed.trimmed();
    // a login the column cannot even hold names no stored address (and would make the server
    // refuse the comparison)
    if (login.isEmpty() || !unstorableCharacters(QStringLiteral("zet_users"), QStringLiteral("email"), login).isEmpty())
        return std::nullopt;
    return chooseAccount(queryRows(queryName, {{param, login}}), login);
}

// "Авторизация": an active expert's account
std::optional<Account> findActiveExpert(const QString &login)
{
    const std::optional<QVariantMap> r = findAccountRow(QStringLiteral("Qauthorization"), QStringLiteral("login"), login);
    if (!r)
        return std::nullopt;
    return Account{r->value(QStringLiteral("id")).toInt(), r->value(QStringLiteral("password")).toString().toUtf8(),
                   r->value(QStringLiteral("email")).toString().trimmed(), r->value(QStringLiteral("fio")).toString()};
}

// recovery: an account of any role
std::optional<Account> findAnyAccount(const QString &login)
{
    const std::optional<QVariantMap> r = findAccountRow(QStringLiteral("ForgotPassword"), QStringLiteral("LOGINS"), login);
    if (!r)
        return std::nullopt;
    return Account{r->value(QStringLiteral("id")).toInt(), r->value(QStringLiteral("password")).toString().toUtf8(),
                   r->value(QStringLiteral("email")).toString().trimmed(), QString()};
}

void markLastEnter(int user)
{
    queryExec(QStringLiteral("LastEnter"), {{QStringLiteral("UserID"), user}, {QStringLiteral("LastEnter"), QDate::currentDate()}});
}

void setPasswordHash(int user, const QByteArray &hash)
{
    queryExec(QStringLiteral("newPassword"),
              {{QStringLiteral("id"), QString::number(user)}, {QStringLiteral("NEWPASSWORD"), QString::fromLatin1(hash)}});
}

} // namespace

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
    const Config config = dataModule->config();   // read here: the letter goes from another thread
    run(runSlow, [&] { sent = Mail::send(config, subject, kSenderName, address, body); });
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
