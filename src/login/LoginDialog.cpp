/*
 * Collects a login and a password in a modal form and carries out the login with them. logIn
 * builds the dialog on its stack, hands the typed texts to Accounts::logIn, and turns the outcome
 * into an error box and a LoginOutcome. The dialog itself checks nothing: it holds the two fields
 * and can open the network choice over itself. The state shared with the rest of the program is
 * ExpertSession::current(), which the account check receives by reference.
 */
#include "login/LoginDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "widgets/Platform.h"
#include "data/Accounts.h"
#include "login/NetworkDialog.h"
#include "widgets/Fields.h"

// Set by the constructor and reset by the destructor, so it is null again once the most recently
// built dialog is gone.
LoginDialog *loginDialog = nullptr;

LoginDialog::LoginDialog(QWidget *parent)
    : ModalDialog(QStringLiteral("Авторизация (Вход в АРМ эксперта регионального этапа)"), 637, 136, parent)
{
    loginDialog = this;
    QFont f = font();
    f.setPixelSize(16);
    setFont(f);
    auto *grid = new QGridLayout(this);
    loginEdit = new QLineEdit(this);
    grid->addWidget(captionFor(loginEdit, QStringLiteral("Логин (E-Mail):"), this), 0, 0);
    loginEdit->setObjectName(QStringLiteral("Edit1"));
    loginEdit->setMaxLength(128);
    loginEdit->setPlaceholderText(QStringLiteral("Поле для ввода логина эксперта"));
    grid->addWidget(loginEdit, 0, 1);
    passwordEdit = new QLineEdit(this);
    grid->addWidget(captionFor(passwordEdit, QStringLiteral("Пароль:"), this), 1, 0);
    passwordEdit->setObjectName(QStringLiteral("Edit2"));
    passwordEdit->setMaxLength(25);
    showAsStars(passwordEdit);
    setHint(passwordEdit, QStringLiteral("Поле для ввода пароля"));
    passwordEdit->setPlaceholderText(QStringLiteral("Поле для ввода пароля эксперта"));
    grid->addWidget(passwordEdit, 1, 1);

    auto *bottom = new QHBoxLayout;
    auto *net = new QToolButton(this);
    net->setObjectName(QStringLiteral("SpeedButton1"));
    net->setText(QStringLiteral("⇄"));
    net->setCursor(Qt::PointingHandCursor);
    setHint(net, QStringLiteral("Выбор сети"));
    // The network choice without closing any child window.
    connect(net, &QToolButton::clicked, this, [this] { runCommand([this] { chooseNetwork(this, nullptr); }); });
    bottom->addWidget(net);
    addOkCancel(bottom, QStringLiteral("Вход в кабинет"), QStringLiteral("Отмена"));
    grid->addLayout(bottom, 2, 0, 1, 2);
}

// The comparison matters when two dialogs overlap: destroying the earlier one must not clear the
// pointer to the later one.
LoginDialog::~LoginDialog()
{
    if (loginDialog == this)
        loginDialog = nullptr;
}

// A password never survives into another showing of the same dialog, while the login text is kept.
// The focus is set last, after the base class has done its own work for the event.
void LoginDialog::showEvent(QShowEvent *event)
{
    ModalDialog::showEvent(event);
    passwordEdit->clear();
    loginEdit->setFocus();
}

LoginOutcome logIn(QWidget *parent, const std::function<void()> &whileChecking,
                     const std::function<void(const QString &)> &showUser)
{
    // Calling an empty std::function throws, so this wrapper turns a showUser that was not given
    // into no action.
    const auto panel = [&](const QString &text) {
        if (showUser)
            showUser(text);
    };
    LoginDialog dialog(parent);
    // Returning here comes before the session is touched, so a cancelled dialog leaves the current
    // expert logged in.
    if (Platform::get().execDialog(dialog) != QDialog::Accepted)
        return LoginOutcome::Cancelled;
    // A reference, not a copy. The lambda that shows the name reads session.expertName when it is
    // called, not when it is created, so it shows what the account check has put there by then.
    ExpertSession &session = ExpertSession::current();
    // A stored hash of high cost takes long: the window keeps painting meanwhile.
    const Accounts::LoginResult result = Accounts::logIn(session, dialog.loginEdit->text(), dialog.passwordEdit->text(),
                                                         [&](const std::function<void()> &step) { runOffThread(step, whileChecking); },
                                                         [&] { panel(QStringLiteral("РЭ: ") + session.expertName); });
    switch (result.outcome) {
    case Accounts::Login::Ambiguous:
        Platform::get().error(result.message);
        return LoginOutcome::Refused;
    case Accounts::Login::UnknownLogin:
        Platform::get().error(QStringLiteral("Не верный логин"));
        return LoginOutcome::Refused;
    // Of the three refusals this one alone rewrites the user panel, and it does so before the
    // error box.
    case Accounts::Login::WrongPassword:
        panel(QStringLiteral("Не авторизованный пользователь"));
        Platform::get().error(QStringLiteral("Не верный пароль или учетная запись заблокирована"));
        return LoginOutcome::Refused;
    case Accounts::Login::LoggedIn:
        break;
    }
    return LoginOutcome::LoggedIn;
}
