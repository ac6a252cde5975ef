/*
 * Runs the two password requests, changing the password of the logged-in expert and recovering one
 * by login. Both follow the same path: show a one-field dialog, clean and check the typed text,
 * call the matching Accounts function with kOffThread for its slow steps, and report the result in
 * a message box. A common helper builds the two dialogs, which hold no logic beyond focusing their
 * field.
 */
#include "login/PasswordDialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "widgets/Platform.h"
#include "data/Accounts.h"
#include "data/Text.h"
#include "widgets/Fields.h"

namespace {

// Label, field and the two buttons of both dialogs; the OK button gets its own caption and hint.
QLineEdit *buildDialog(ModalDialog *dialog, const QString &label, const QString &okCaption, const QString &okHint)
{
    // Every widget gets the dialog as its parent, so the returned field is owned by the dialog and
    // the caller merely keeps a pointer to it. Name, length limit and hint are left to the caller.
    auto *grid = new QGridLayout(dialog);
    auto *edit = new QLineEdit(dialog);
    grid->addWidget(captionFor(edit, label, dialog), 0, 0);
    grid->addWidget(edit, 0, 1);
    auto *row = new QHBoxLayout;
    // The argument order is easy to mix up: both hints come first and the caption of the OK button
    // last.
    dialog->addOkCancel(row, okHint, QStringLiteral("Отмена"), okCaption);
    grid->addLayout(row, 1, 0, 1, 2);
    // Clears the minimize and maximize bits and keeps the other flags. setWindowFlags hides a
    // widget that is already visible, so this belongs in construction, before the dialog is shown.
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowMinMaxButtonsHint);
    return edit;
}

// Letters and hashes run off the window's thread, under a wait cursor, the window still painting.
const Accounts::RunSlow kOffThread = [](const std::function<void()> &step) { runOffThread(step); };

} // namespace

ChangePasswordDialog::ChangePasswordDialog(QWidget *parent)
    : ModalDialog(QStringLiteral("Установить новый пароль"), 576, 116, parent)
{
    passwordEdit = buildDialog(this, QStringLiteral("Новый пароль:"), QStringLiteral("Изменить пароль"),
                               QStringLiteral("Изменить пароль в АИС и выслать на Ваш электронный адрес пароль.  Если Ваш "
                                              "логин не является E-Mail, то отправка письма не состоится"));
    passwordEdit->setObjectName(QStringLiteral("EditPassword"));
    // The same limit as the password field of the login dialog. If this one were raised alone, a
    // user could set a password too long to type when logging in.
    passwordEdit->setMaxLength(25);
    showAsStars(passwordEdit);
    setHint(passwordEdit, QStringLiteral("Введите Ваш новый пароль"));
    passwordEdit->setPlaceholderText(QStringLiteral("Введите Ваш новый  пароль"));
    passwordEdit->setCursor(Qt::PointingHandCursor);
}

void ChangePasswordDialog::showEvent(QShowEvent *event)
{
    ModalDialog::showEvent(event);
    passwordEdit->setFocus();
}

PasswordRecoveryDialog::PasswordRecoveryDialog(QWidget *parent)
    : ModalDialog(QStringLiteral("Восстановление пароля"), 645, 106, parent)
{
    loginEdit = buildDialog(this, QStringLiteral("Логин (E-Mail):"), QStringLiteral("Восстановить"),
                        QStringLiteral("Выслать на Ваш электронный адрес пароль.  Если Ваш логин не является E-Mail, то "
                                       "обратитесь к школьному координатору"));
    loginEdit->setObjectName(QStringLiteral("Edit1"));
    loginEdit->setMaxLength(256);
    setHint(loginEdit, QStringLiteral("Введите свой логин"));
    loginEdit->setPlaceholderText(QStringLiteral("Поля для ввода логина"));
}

void PasswordRecoveryDialog::showEvent(QShowEvent *event)
{
    ModalDialog::showEvent(event);
    loginEdit->setFocus();
}

// The text returned by trimControls is what gets tested and passed on, so input that trims down to
// nothing is refused as empty. The account comes from the current session, which this function
// takes as const and does not change.
void changePassword(QWidget *parent)
{
    ChangePasswordDialog dialog(parent);
    if (Platform::get().execDialog(dialog) != QDialog::Accepted)
        return;
    const QString password = Text::trimControls(dialog.passwordEdit->text());
    if (password.isEmpty()) {
        Platform::get().error(QStringLiteral("Не введен новый пароль"));
        return;
    }
    const ExpertSession &session = ExpertSession::current();
    if (Accounts::changePassword(session, password, kOffThread))
        Platform::get().information(QStringLiteral("На электронную почту ") + session.login + QStringLiteral(" Вам отправлен новый пароль."));
    else
        Platform::get().error(QStringLiteral("Не удалось отправить сообщение с новым паролем."));
}

// The checks go from cheap to costly: an empty login and then one that cannot be an e-mail address
// are refused before the account data is asked.
void recoverPassword(QWidget *parent)
{
    PasswordRecoveryDialog dialog(parent);
    if (Platform::get().execDialog(dialog) != QDialog::Accepted)
        return;
    const QString login = Text::trimControls(dialog.loginEdit->text());
    if (login.isEmpty()) {
        Platform::get().error(QStringLiteral("Не введен логин "));
        return;
    }
    // Both characters must be present, wherever they stand. A plain name without them stops here,
    // and so does a login with @ but no dot.
    if (!login.contains(QLatin1Char('@')) || !login.contains(QLatin1Char('.'))) {
        Platform::get().error(QStringLiteral("Введенный логин не является адресом электронной почты"));
        return;
    }
    const Accounts::RecoveryResult result = Accounts::recoverPassword(login, kOffThread);
    switch (result.outcome) {
    case Accounts::Recovery::NotFound:
        Platform::get().errorAboutTyped(QStringLiteral("Пользователь с логином ") + login + QStringLiteral(" не найден в БД"), login);
        break;
    case Accounts::Recovery::Sent:
        // The address shown comes from the result, not from the typed login.
        Platform::get().information(QStringLiteral("На электронную почту ") + result.address + QStringLiteral(" Вам отправлен пароль."));
        break;
    case Accounts::Recovery::LetterFailed:
        Platform::get().error(QStringLiteral("Не удалось отправить сообщение с восстановленным паролем. Проверьте "
                                             "правильность введенного E-Mail и повторите попытку восстановления позже."));
        break;
    }
}
