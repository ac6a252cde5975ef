#include "login/PasswordDialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "widgets/Platform.h"
#include "data/DataModule.h"
#include "data/DataOperations.h"
#include "hashing/Bcrypt.h"
#include "widgets/Fields.h"

namespace {

const QString kSenderName = QStringLiteral("Образовательный центр \"Ветлан\"");

// Label, field and the two buttons of both dialogs; the OK button gets its own caption and hint.
QLineEdit *buildDialog(ModalDialog *dialog, const QString &label, const QString &okCaption, const QString &okHint)
{
    auto *grid = new QGridLayout(dialog);
    auto *edit = new QLineEdit(dialog);
    grid->addWidget(captionFor(edit, label, dialog), 0, 0);
    grid->addWidget(edit, 0, 1);
    auto *row = new QHBoxLayout;
    dialog->addOkCancel(row, okHint, QStringLiteral("Отмена"), okCaption);
    grid->addLayout(row, 1, 0, 1, 2);
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowMinMaxButtonsHint);
    return edit;
}

// The letter goes out off the window's thread, under a wait cursor, the window still painting.
bool sendLetter(const QString &subject, const QString &address, const QString &body)
{
    bool sent = false;
    runOffThread([&] { sent = dataModule->sendMail(subject, kSenderName, address, body); });
    return sent;
}

} // namespace

ChangePasswordDialog::ChangePasswordDialog(QWidget *parent)
    : ModalDialog(QStringLiteral("Установить новый пароль"), 576, 116, parent)
{
    passwordEdit = buildDialog(this, QStringLiteral("Новый пароль:"), QStringLiteral("Изменить пароль"),
                               QStringLiteral("Изменить пароль в АИС и выслать на Ваш электронный адрес пароль.  Если Ваш "
                                              "логин не является E-Mail, то отправка письма не состоится"));
    passwordEdit->setObjectName(QStringLiteral("EditPassword"));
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

QString passwordLetterBody(PasswordLetter kind, const QString &password)
{
    const QString heading = kind == PasswordLetter::NewPassword
        ? QStringLiteral("<P align=\"center\"><B>Ваш новый пароль:</B></P><P align=\"center\"><B><font size=\"+2\">")
        : QStringLiteral("<P align=\"center\"><B>Ваш пароль:</B></P><P align=\"center\"><B><font size=\"+2\">");
    return heading + password.toHtmlEscaped() + QStringLiteral("</font></B></P>")
        + QStringLiteral("<p align=\"center\"><Font color=\"blue\">Это письмо создано автоматически. Не отвечайте на него.</font></p>")
        + QStringLiteral("<p align=\"center\"><Font color=\"blue\">Если это письмо адресовано не Вам, удалите его.</font></p>");
}

void changePassword(QWidget *parent)
{
    ChangePasswordDialog dialog(parent);
    if (Platform::get().execDialog(dialog) != QDialog::Accepted)
        return;
    const QString password = DataModule::trimControls(dialog.passwordEdit->text());
    if (password.isEmpty()) {
        Platform::get().error(QStringLiteral("Не введен новый пароль"));
        return;
    }
    setPasswordHash(dataModule->expertId, TBCrypt::HashPassword(password));
    const QString login = dataModule->loginName;
    if (sendLetter(QStringLiteral("Изменение пароля"), login, passwordLetterBody(PasswordLetter::NewPassword, password)))
        Platform::get().information(QStringLiteral("На электронную почту ") + login + QStringLiteral(" Вам отправлен новый пароль."));
    else
        Platform::get().error(QStringLiteral("Не удалось отправить сообщение с новым паролем."));
}

void recoverPassword(QWidget *parent)
{
    PasswordRecoveryDialog dialog(parent);
    if (Platform::get().execDialog(dialog) != QDialog::Accepted)
        return;
    const QString login = DataModule::trimControls(dialog.loginEdit->text());
    if (login.isEmpty()) {
        Platform::get().error(QStringLiteral("Не введен логин "));
        return;
    }
    if (!login.contains(QLatin1Char('@')) || !login.contains(QLatin1Char('.'))) {
        Platform::get().error(QStringLiteral("Введенный логин не является адресом электронной почты"));
        return;
    }
    const std::optional<Account> account = DataModule::isPlainLogin(login) ? findAnyAccount(login) : std::nullopt;
    if (!account) {
        Platform::get().errorAboutTyped(QStringLiteral("Пользователь с логином ") + login + QStringLiteral(" не найден в БД"), login);
        return;
    }
    // the letter goes to the address on record, never to the typed text
    const QString address = account->email;
    const QString password = DataModule::generatePassword(7);
    // The new password counts only once the letter that tells it has been taken by the server.
    Transaction transaction(*dataModule);
    setPasswordHash(account->id, TBCrypt::HashPassword(password));
    if (sendLetter(QStringLiteral("Восстановление пароля"), address, passwordLetterBody(PasswordLetter::Recovery, password))) {
        transaction.commit();
        Platform::get().information(QStringLiteral("На электронную почту ") + address + QStringLiteral(" Вам отправлен пароль."));
    } else {
        Platform::get().error(QStringLiteral("Не удалось отправить сообщение с восстановленным паролем. Проверьте "
                                             "правильность введенного E-Mail и повторите попытку восстановления позже."));
    }
}
