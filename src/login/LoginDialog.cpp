#include "login/LoginDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "widgets/Platform.h"
#include "data/DataModule.h"
#include "data/DataOperations.h"
#include "login/NetworkDialog.h"
#include "hashing/Bcrypt.h"
#include "widgets/Fields.h"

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

LoginDialog::~LoginDialog()
{
    if (loginDialog == this)
        loginDialog = nullptr;
}

void LoginDialog::showEvent(QShowEvent *event)
{
    ModalDialog::showEvent(event);
    passwordEdit->clear();
    loginEdit->setFocus();
}

LoginOutcome logIn(QWidget *parent, const std::function<void()> &whileChecking,
                     const std::function<void(const QString &)> &showUser)
{
    const auto panel = [&](const QString &text) {
        if (showUser)
            showUser(text);
    };
    LoginDialog dialog(parent);
    if (Platform::get().execDialog(dialog) != QDialog::Accepted)
        return LoginOutcome::Cancelled;
    const QString login = dialog.loginEdit->text();
    std::optional<Account> account;
    try {
        if (DataModule::isPlainLogin(login))
            account = findActiveExpert(login);
    } catch (const AmbiguousLogin &e) {
        dataModule->expertId = -1;
        Platform::get().error(e.message());
        return LoginOutcome::Refused;
    }
    if (!account) {
        Platform::get().error(QStringLiteral("Не верный логин"));
        dataModule->expertId = -1;
        return LoginOutcome::Refused;
    }
    const QString password = dialog.passwordEdit->text();
    bool matches = false;
    // A stored hash of high cost takes long: the window keeps painting meanwhile.
    runOffThread([&] { matches = TBCrypt::CheckPassword(password, account->hash); }, whileChecking);
    if (!matches) {
        dataModule->expertId = -1;
        panel(QStringLiteral("Не авторизованный пользователь"));
        Platform::get().error(QStringLiteral("Не верный пароль или учетная запись заблокирована"));
        return LoginOutcome::Refused;
    }
    dataModule->expertId = account->id;
    dataModule->expertName = account->fio;
    dataModule->loginName = account->email;   // letters go to the stored address
    panel(QStringLiteral("РЭ: ") + account->fio);
    markLastEnter(account->id);
    return LoginOutcome::LoggedIn;
}
