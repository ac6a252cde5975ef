#pragma once
#include <QString>
#include <functional>

#include "data/ExpertSession.h"

// Logging in, changing and recovering a password: the checks and the stores, in the order the
// expert meets them. The windows only ask and tell.
namespace Accounts {

// Runs a slow step (a bcrypt check or hash, a letter): in the program off the window's thread,
// elsewhere at once.
using RunSlow = std::function<void(const std::function<void()> &)>;

enum class Login {
    LoggedIn,        // the session is the expert's
    UnknownLogin,    // no active expert has this login ("Не верный логин")
    Ambiguous,       // several stored addresses match it: message says so
    WrongPassword,   // the password does not match, or the account is blocked
};
struct LoginResult {
    Login outcome;
    QString message;   // for Ambiguous: the reason to show
};
// Checks the typed login and password; on success the session becomes the expert's and the
// login is recorded; otherwise nobody is logged in any more (the name and address stay).
// loggedIn is told as soon as the session is the expert's, before the login is recorded (whose
// failure is raised with the expert logged in).
LoginResult logIn(ExpertSession &session, const QString &login, const QString &password, const RunSlow &runSlow = {},
                  const std::function<void()> &loggedIn = {});

enum class PasswordLetter { NewPassword, Recovery };
// The letter that tells a new password: HTML, the password escaped.
QString letterBody(PasswordLetter kind, const QString &password);
// length + 1 capital Latin letters from the system's cryptographic random source.
QString generatePassword(int length);

// A new password for the logged-in expert, stored, then told by a letter to the address on
// record. Returns whether the letter went; the password is stored either way.
bool changePassword(const ExpertSession &session, const QString &password, const RunSlow &runSlow = {});

enum class Recovery {
    Sent,          // a new password is stored and its letter went to address
    NotFound,      // no account has this login
    LetterFailed,  // the letter did not go: the old password stays
};
struct RecoveryResult {
    Recovery outcome;
    QString address;   // the address on record (never the typed text)
};
// A new password for the account of this login; it counts only once its letter is taken by
// the mail server.
RecoveryResult recoverPassword(const QString &login, const RunSlow &runSlow = {});

} // namespace Accounts
