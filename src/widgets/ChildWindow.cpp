/*
 * Gives child windows a close that waits for running commands and list reads that are answered
 * later. A Busy object counts each command under way; a close asked for during one is refused,
 * remembered and repeated when the last Busy ends. Reads go out through readLater, which counts
 * the answers still due in m_listsComing, and runWithLists waits in a local event loop until that
 * count is zero before it runs its command. Once a window has closed, late answers still lower the
 * count but show nothing. Modal dialogs and the placing of MDI windows are handled here too.
 */
#include "widgets/ChildWindow.h"
#include "widgets/FocusRing.h"

#include <QSettings>
#include <QEventLoop>
#include <QTimer>

#include <QApplication>
#include <QScopeGuard>
#include <QScrollBar>
#include <QCloseEvent>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalBlocker>
#include <QTableView>
#include <QTextCursor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include "widgets/Platform.h"
#include "data/NamedQuery.h"
#include "data/DataReader.h"
#include "data/ListRows.h"
#include "widgets/Fields.h"

ChildWindow::ChildWindow(const QString &title, QWidget *parent) : QWidget(parent)
{
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
    FocusRing::follow();
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(16);
    setFont(f);
}

void ChildWindow::closeWindow()
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

ChildWindow::~ChildWindow() = default;

QString ChildWindow::sizeKey() const
{
    return QStringLiteral("windows/%1/size").arg(m_storedName);
}

QSize ChildWindow::keptSize() const
{
    // Gives an invalid size when none has been stored, so the caller has to check it before use.
    return QSettings().value(sizeKey()).toSize();
}

namespace {
// Counts Busy objects over all windows, whereas m_busy counts those of one window.
int busyCount = 0;
}

ChildWindow::Busy::Busy(ChildWindow *window) : m_window(window)
{
    ++m_window->m_busy;
    ++busyCount;
}

// With nested commands only the outermost one reaches the close: a count going from 2 to 1 returns
// early.
ChildWindow::Busy::~Busy()
{
    --busyCount;
    if (--m_window->m_busy > 0 || !m_window->m_closeWanted)
        return;
    m_window->m_closeWanted = false;
    // The close is posted, not made here, so that the command's own stack unwinds before the
    // window goes. The window is the timer's context, so the call is dropped if it is destroyed
    // first.
    QTimer::singleShot(0, m_window, &ChildWindow::closeWindow);
}

int ChildWindow::busyWindows()
{
    return busyCount;
}

void ChildWindow::readLater(std::function<void()> read, std::function<void(bool read)> show)
{
    runCommand([&] {   // called from a drop-down's signal: nothing may leave it unshown
        DataReader::later(this, std::move(read), [this, show = std::move(show)](std::exception_ptr failure) {
            if (!m_closed)
                runCommand([&] {
                    // The window is told of the failure first and the exception is rethrown after,
                    // so it is already in its final state when runCommand deals with the error.
                    show(!failure);
                    if (failure)
                        std::rethrow_exception(failure);
                });
            if (--m_listsComing == 0)   // after its message: a command waiting for it goes on then
                emit listsIn();
        });
        ++m_listsComing;   // after the post: one that throws (no data module) asks for nothing
    });
}

void ChildWindow::readListLater(NamedQuery *shown, std::function<NamedQuery *()> read, std::function<void()> then)
{
    // Both steps share these rows: the read fills them, and the shown query is not touched until
    // the answer arrives.
    auto rows = std::make_shared<ListRead>();
    readLater([rows, read = std::move(read)] { *rows = takeRows(read()); },
              [shown, rows, then = std::move(then)](bool read) {
        if (read)
            showRows(shown, *rows);
        else
            shown->close();   // never the list of the choice before under this one
        // Runs after a failed read too, when the shown query is closed, so it must cope with an
        // empty list.
        then();
    });
}

void ChildWindow::runWithLists(const std::function<void()> &command)
{
    const Busy busy(this);   // a close asked for meanwhile waits for the command
    // The count is checked again after each wait, because listsIn may be followed by a new
    // request. With two reads due, the first answer lowers the count to 1 without a signal and the
    // second ends the loop.
    while (m_listsComing > 0) {   // an answer may ask for more (a discipline, then its first applicant)
        QEventLoop loop;
        connect(this, &ChildWindow::listsIn, &loop, &QEventLoop::quit);
        // User input is held back while waiting, so the choices the command will read cannot
        // change under it.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    runCommand(command);
}

// The size is kept only for a work window in its normal state, since a maximised or minimised size
// would be useless at the next opening. It is the frame's size, not that of the form inside.
void ChildWindow::closeEvent(QCloseEvent *event)
{
    if (m_busy > 0) {
        m_closeWanted = true;
        event->ignore();
        return;
    }
    // the size the expert gave a work window, for the next time it opens
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()); m_workWindow && sub && !sub->isMaximized() && !sub->isMinimized())
        QSettings().setValue(sizeKey(), sub->size());
    runCommand([this] {
        // Comes before the queries are closed, so an override still finds their rows.
        aboutToClose();
        for (NamedQuery *q : std::as_const(m_queries))
            q->close();
    });
    // From here on readLater drops the results of reads that are still under way.
    m_closed = true;
    event->accept();
}

ModalDialog::ModalDialog(const QString &title, int clientWidth, int clientHeight, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setFixedSize(clientWidth, clientHeight);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(16);
    setFont(f);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->availableGeometry();
        move(r.center() - QPoint(clientWidth / 2, clientHeight / 2));
    }
}

QPushButton *ModalDialog::addOkCancel(QBoxLayout *row, const QString &okHint, const QString &cancelHint,
                                      const QString &okCaption)
{
    auto *ok = hintedButton(this, okCaption, "BitBtn1", okHint);
    // The default button is the one Enter presses; Esc rejects through QDialog itself.
    ok->setDefault(true);
    auto *cancel = hintedButton(this, QStringLiteral("Отмена"), "BitBtn2", cancelHint);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return ok;
}

void placeInside(QMdiArea *area, QMdiSubWindow *sub)
{
    const QRect room = area->viewport()->rect();
    // A window larger than the room is cut to it, which leaves 0 as its only possible position in
    // that direction. In a room 800 wide, a 600 wide window at x 300 moves to 200.
    const QSize size = sub->size().boundedTo(room.size());
    sub->resize(size);
    const int x = qBound(0, sub->x(), room.width() - size.width());
    const int y = qBound(0, sub->y(), room.height() - size.height());
    sub->move(x, y);
}
