#pragma once
#include <QList>
#include <QPair>
#include <optional>
#include <QMainWindow>

#include "login/LoginDialog.h"

class DataModule;
class QAction;
class QLabel;
class QMdiArea;
class QMenuBar;

// The menu items' object names by role. The centre's permission table names the items by these
// names, so the names themselves never change. (Separators keep their names in the menu's list.)
namespace MenuItem {
inline constexpr char User[] = "N1";
inline constexpr char Login[] = "N2";
inline constexpr char Site[] = "N146";
inline constexpr char PersonalData[] = "N102";
inline constexpr char AdditionalData[] = "N11";
inline constexpr char ChangePassword[] = "N104";
inline constexpr char RecoverPassword[] = "N10";
inline constexpr char SubjectAreas[] = "N27";
inline constexpr char Methodology[] = "N143";
inline constexpr char Network[] = "N157";
inline constexpr char Quit[] = "N3";
inline constexpr char Grading[] = "N5";
inline constexpr char Measuring[] = "N4";
inline constexpr char Downloads[] = "N6";
inline constexpr char Scoring[] = "N33";
inline constexpr char Uploads[] = "N8";
inline constexpr char Appeals[] = "N7";
inline constexpr char Windows[] = "N21";
inline constexpr char Cascade[] = "N132";
inline constexpr char TileHorizontally[] = "N133";
inline constexpr char TileVertically[] = "N134";
inline constexpr char MinimizeAll[] = "N135";
inline constexpr char CloseAll[] = "N136";
inline constexpr char Help[] = "N22";
inline constexpr char OnlineHelp[] = "onLine1";
inline constexpr char Manual[] = "N137";
inline constexpr char About[] = "N139";
inline constexpr char Update[] = "M1";
}

// The main window: the menu, the MDI area with the logo behind the child windows, the status
// bar (user panel, hint panel, empty panel), the bottom strip and the connection lamp.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    void attachDataModule(DataModule *module);
    QMdiArea *mdiArea() const { return m_mdi; }
    QMenuBar *mainMenu() const { return menuBar(); }

    void enableMenu(bool enable);
    void applyPermissions();
    void prefetchSessionStart();
    static QAction *findMenuItem(QMenuBar *Menu, const QString &MenuName);
    QAction *item(const QString &name) const { return findMenuItem(menuBar(), name); }

    void setUserPanel(const QString &text);
    QString userPanel() const;
    QString hintPanel() const;
    QString bottomStripText() const;
    enum class Lamp { None, Red, Green };
    Lamp lamp() const { return m_lamp; }

    void closeAllChildren();
    bool closeChildrenForNetwork();   // false: the expert keeps what is typed, and the network
    // Whether the announcement is switched on; its text and colour come with the same read.
    bool readAnnouncement(QString *body = nullptr, int *canvas = nullptr);
    void afterLogin(LoginOutcome outcome);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void build();
    void buildMenu();
    void alignLogo();
    void setLamp(Lamp lamp);
    void tile(Qt::Orientation orientation);
    void checkForUpdate();

    struct SessionStart {
        QList<QPair<QString, int>> permissions;   // menu item, permission
        bool announce = false;
        QString body;
        int canvas = 0;
    };
    std::optional<SessionStart> m_prefetched;   // during one login only
    int m_windowsExpert = -1;                   // whose the open child windows are
    bool m_hintFromDialog = false;              // the hint panel shows a dialog's hint

    QMdiArea *m_mdi;
    QLabel *m_logo;
    QLabel *m_userPanel;
    QLabel *m_hintPanel;
    QLabel *m_emptyPanel;
    QLabel *m_bottomText;
    QLabel *m_lampImage;
    Lamp m_lamp = Lamp::None;
    bool m_shownOnce = false;
};

extern MainWindow *mainWindow;

// The update check's version text of an executable: the compiled-in version for this program.
QString fileVersion(const QString &FileName);
