/*
 * Sets up and feeds progress bars: byte counts are scaled to KiB, and plain counts are paced by
 * PacedProgress. There, set() stores the newest value and either shows it at once or leaves it to
 * a single-shot timer, which needs a running event loop.
 */
#include "widgets/Progress.h"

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
#include "widgets/Fields.h"

QProgressBar *byteProgressBar(QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(QStringLiteral("ProgressBar1"));
    bar->setTextVisible(false);
    bar->setFixedHeight(8);
    bar->reset();   // empty until bytes move
    return bar;
}

void showBytes(QProgressBar *bar, qint64 done, qint64 total)
{
    // A maximum of at least 1 avoids the range 0 to 0, which QProgressBar shows as a busy
    // indicator.
    bar->setRange(0, int(qMax<qint64>(1, total / 1024)));
    bar->setValue(int(done / 1024));
}

PacedProgress::PacedProgress(QProgressBar *bar, QObject *parent)
    : QObject(parent), m_bar(bar), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &PacedProgress::show);
}

void PacedProgress::set(int value)
{
    m_pending = value;
    // After a show at 0 ms, set(2) at 30 ms starts the timer for 70 ms, set(3) at 60 ms only
    // replaces the pending value, and 3 appears at about 100 ms.
    if (!m_since.isValid() || m_since.elapsed() >= 100)
        show();
    else if (!m_timer->isActive())
        m_timer->start(int(100 - m_since.elapsed()));
}

void PacedProgress::stop()
{
    m_timer->stop();
}

void PacedProgress::show()
{
    // A direct show from set() may overtake a timer still waiting; stopping it avoids a second
    // paint of the same value.
    m_timer->stop();
    m_since.start();
    if (m_bar)
        m_bar->setValue(m_pending);
}
