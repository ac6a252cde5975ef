#pragma once
#include "widgets/ChildWindow.h"

class QLineEdit;

// "Изменить пароль": the new password, typed once.
class ChangePasswordDialog : public ModalDialog {
    Q_OBJECT
public:
    explicit ChangePasswordDialog(QWidget *parent = nullptr);
    QLineEdit *passwordEdit;

protected:
    void showEvent(QShowEvent *event) override;
};

// "Забыли пароль?": the login to send a new password to.
class PasswordRecoveryDialog : public ModalDialog {
    Q_OBJECT
public:
    explicit PasswordRecoveryDialog(QWidget *parent = nullptr);
    QLineEdit *loginEdit;

protected:
    void showEvent(QShowEvent *event) override;
};

// "Изменить пароль" and "Забыли пароль?", each with its dialog over parent.
void changePassword(QWidget *parent);
void recoverPassword(QWidget *parent);
