#include "widgets/Platform.h"

#include <QShortcut>

#include <QDir>

#include <QStandardPaths>

#include <QApplication>
#include <QFileInfo>
#include <QSettings>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

#include "data/EventLog.h"
#include "base/VardexError.h"
#include "widgets/ChildWindow.h"

namespace {
Platform *installed = nullptr;

QWidget *dialogParent() { return QApplication::activeWindow(); }

// Input that came while the program waited with input held back (a save's round trip) and was
// still waiting when a box opens. The box would block the window it was typed into before it has
// the keys itself, and drop it: an Enter pressed right after Ctrl+S was lost. The keys that
// answer a box are kept for it; the rest is dropped, as the box would drop it.
class HeldInput : public QObject {
public:
    QList<int> keys;   // Enter, Esc and Space pressed, in order

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            event->accept();   // no shortcut of the window behind fires (a held Ctrl+W closing it)
            return true;
        case QEvent::KeyPress: {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (!key->isAutoRepeat()
                && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape || key->key() == Qt::Key_Space))
                keys << key->key();
            return true;
        }
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            return true;
        default:
            return false;
        }
    }
};

int execBox(QMessageBox &b)
{
    HeldInput held;
    qApp->installEventFilter(&held);
    QCoreApplication::processEvents();   // what the window system holds now goes to `held`
    qApp->removeEventFilter(&held);
    if (!held.keys.isEmpty())
        QTimer::singleShot(0, &b, [&b, keys = held.keys] {   // once the box is up
            for (const int key : keys) {
                QWidget *to = b.focusWidget() ? b.focusWidget() : &b;
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
                QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
                QPointer<QMessageBox> alive(&b);
                QCoreApplication::sendEvent(to, &press);
                if (!alive || !b.isVisible())
                    return;   // answered
                QCoreApplication::sendEvent(b.focusWidget() ? b.focusWidget() : &b, &release);
            }
        });
    return b.exec();
}

void box(QMessageBox::Icon icon, const QString &caption, const QString &text, const QString &detail = {})
{
    QMessageBox b(icon, caption, text, QMessageBox::Ok, dialogParent());
    b.setTextFormat(Qt::PlainText);   // messages carry names and texts from the database
    if (!detail.isEmpty())
        b.setDetailedText(detail);
    execBox(b);
}

QString g_command;   // the command running now, for the log

// The command a message belongs to: the one running, else the window the user is in.
QString currentCommand()
{
    if (!g_command.isEmpty())
        return g_command;
    const QWidget *w = QApplication::focusWidget();
    while (w && !w->inherits("ChildWindow") && !w->isWindow())
        w = w->parentWidget();
    return w ? w->windowTitle() : QString();
}
} // namespace

void Platform::information(const QString &text, const QString &detail)
{
    if (!detail.isEmpty())
        EventLog::write(currentCommand(), text + QStringLiteral(": ") + detail);
    showInformation(text, detail);
}

void Platform::error(const QString &text, const QString &detail)
{
    EventLog::write(currentCommand(), detail.isEmpty() ? text : text + QStringLiteral(": ") + detail);
    showError(text, detail);
}

void Platform::errorAboutTyped(const QString &text, const QString &typed)
{
    QString logged = text;
    if (!typed.isEmpty())
        logged.replace(typed, QStringLiteral("[введено]"));
    EventLog::write(currentCommand(), logged);
    showError(text, QString());
}

void Platform::topLevelError(const QString &text)
{
    EventLog::write(currentCommand(), text);
    showTopLevelError(text);
}

Platform &Platform::get()
{
    static DesktopPlatform desktop;
    return installed ? *installed : desktop;
}

void Platform::install(Platform *platform) { installed = platform; }

void DesktopPlatform::showInformation(const QString &text, const QString &detail)
{
    box(QMessageBox::Information, caption(QMessageBox::Information), text, detail);
}

void DesktopPlatform::showError(const QString &text, const QString &detail)
{
    box(QMessageBox::Critical, caption(QMessageBox::Critical), text, detail);
}

bool DesktopPlatform::warningQuestion(const QString &text)
{
    QMessageBox b(QMessageBox::Warning, caption(QMessageBox::Warning), text, QMessageBox::Yes | QMessageBox::Cancel,
                  dialogParent());
    b.setTextFormat(Qt::PlainText);
    b.setDefaultButton(QMessageBox::Cancel);   // every such question precedes what cannot be undone
    return execBox(b) == QMessageBox::Yes;
}

QString DesktopPlatform::caption(QMessageBox::Icon icon)
{
    // the buttons speak Russian exactly when Qt's translation answers for them
    const bool russian = QCoreApplication::translate("QPlatformTheme", "Cancel") != QLatin1String("Cancel");
    switch (icon) {
    case QMessageBox::Critical: return russian ? QStringLiteral("Ошибка") : QStringLiteral("Error");
    case QMessageBox::Warning: return russian ? QStringLiteral("Предупреждение") : QStringLiteral("Warning");
    default: return russian ? QStringLiteral("Информация") : QStringLiteral("Information");
    }
}

void DesktopPlatform::showTopLevelError(const QString &text)
{
    box(QMessageBox::Critical, QCoreApplication::applicationName(), text);
}

QStringList DesktopPlatform::chooseFiles(const QString &title, const QString &filter, bool multiple, const QString &folder)
{
    if (multiple)
        return QFileDialog::getOpenFileNames(dialogParent(), title, folder, filter);
    const QString one = QFileDialog::getOpenFileName(dialogParent(), title, folder, filter);
    return one.isEmpty() ? QStringList() : QStringList{one};
}

QStringList Platform::openFiles(const QString &title, const QString &filter, bool multiple)
{
    QSettings settings;
    const QString key = QStringLiteral("dialogs/lastFolder");
    // where the last file was; the first time the expert's documents, never the program's folder
    QString folder = settings.value(key).toString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        folder = QFileInfo(documents).isDir() ? documents : QDir::homePath();
    }
    const QStringList files = chooseFiles(title, filter, multiple, folder);
    if (!files.isEmpty())
        settings.setValue(key, QFileInfo(files.first()).absolutePath());
    return files;
}

int DesktopPlatform::execDialog(QDialog &dialog) { return dialog.exec(); }

bool DesktopPlatform::launchUrl(const QString &address)
{
    return QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
}

void Platform::openUrl(const QString &address)
{
    if (launchUrl(address))
        return;
    const QUrl url(address, QUrl::TolerantMode);
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir())   // a folder is no document for a browser
        error(QStringLiteral("Не удалось открыть папку: на компьютере не найдена программа, которая показывает папки. "
                             "Файлы сохранены в папке:\n") + url.toLocalFile());
    else
        error(QStringLiteral("Не удалось открыть документ: на компьютере не найдена программа, которая его открывает. "
                             "Откройте этот адрес в браузере:\n") + address);
}

bool DesktopPlatform::startDetached(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}

void installRussianTranslations()
{
    static QTranslator qtbase;
    if (qtbase.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtbase);
    else
        qWarning("Qt's Russian translations (qtbase_ru.qm) not found: Qt's own texts stay in English");
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));   // month and day names of the calendar
}

void runCommand(const QString &name, const std::function<void()> &command)
{
    const QString outer = g_command;
    g_command = name;
    runCommand(command);
    g_command = outer;
}

namespace {
std::function<void()> g_networkOffer;
bool g_offerPending = false;
} // namespace

void setNetworkOffer(const std::function<void()> &offer)
{
    g_networkOffer = offer;
}

void offerOtherNetwork()
{
    if (!g_networkOffer || g_offerPending)
        return;
    g_offerPending = true;
    // queued: the window whose command met the refusal may close when the network changes
    QTimer::singleShot(0, qApp, [] {
        g_offerPending = false;
        if (g_networkOffer)
            runCommand(g_networkOffer);
    });
}

void offerOtherNetworkAfter(const std::exception &e)
{
    if (const auto *away = dynamic_cast<const ServerUnavailable *>(&e); away && away->otherNetworkHelps())
        offerOtherNetwork();
}

void bindCommandKey(QWidget *window, const QKeySequence &key, const std::function<void()> &command)
{
    auto *shortcut = new QShortcut(key, window);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, window, [command] { runCommand(command); });
}

void runCommand(const std::function<void()> &command)
{
    try {
        command();
    } catch (const VardexError &e) {
        Platform::get().topLevelError(e.message());
        offerOtherNetworkAfter(e);
    } catch (const std::exception &e) {
        Platform::get().topLevelError(QString::fromUtf8(e.what()));
    }
}
