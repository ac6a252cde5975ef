#include "widgets/FocusRing.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QSplitter>

namespace FocusRing {
namespace {

constexpr int kWidth = 2;

class Ring : public QWidget {
public:
    explicit Ring(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    // over `target`'s own edge (inside it, so that no layout's margin or window edge clips it): the
    // inside stays the target's (a mask, not a covering)
    void around(QWidget *target, QWidget *host)
    {
        if (parentWidget() != host)
            setParent(host);
        setGeometry(QRect(target->mapTo(host, QPoint()), target->size()));
        setMask(QRegion(rect()) - QRegion(rect().adjusted(kWidth, kWidth, -kWidth, -kWidth)));
        raise();
        show();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), kWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.drawRect(QRectF(rect()).adjusted(kWidth / 2.0, kWidth / 2.0, -kWidth / 2.0, -kWidth / 2.0));
    }
};

// Where the ring goes: beside its box, so that a scrolled sheet clips both alike; never into a
// splitter, which takes every child for a pane of its own.
QWidget *hostOf(QWidget *target)
{
    QWidget *host = target->parentWidget();
    while (host && qobject_cast<QSplitter *>(host) && host->parentWidget())
        host = host->parentWidget();
    return host;
}

// the boxes and panes whose frame is all that shows the focus (lists and buttons show it themselves)
bool takesRing(const QWidget *w)
{
    return w && w->parentWidget() && qobject_cast<const QAbstractScrollArea *>(w) && !qobject_cast<const QAbstractItemView *>(w);
}

class Follower : public QObject {
public:
    Follower()
    {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { moveTo(now); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // the box, or a splitter between it and the ring's host, moved or resized
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show) && m_target && m_ring) {
            if (QWidget *host = hostOf(m_target); host == m_ring->parentWidget())
                m_ring->around(m_target, host);
        } else if (watched == m_target && event->type() == QEvent::Hide && m_ring) {
            m_ring->hide();
        }
        return false;
    }

private:
    void moveTo(QWidget *now)
    {
        // a text box's viewport or a pane's own child that took the focus stands for its box
        while (now && !takesRing(now) && now->parentWidget() && takesRing(now->parentWidget()))
            now = now->parentWidget();
        for (const QPointer<QWidget> &w : std::as_const(m_watched))
            if (w)
                w->removeEventFilter(this);
        m_watched.clear();
        m_target = takesRing(now) ? now : nullptr;
        QWidget *host = m_target ? hostOf(m_target) : nullptr;
        if (!host) {
            if (m_ring)
                m_ring->hide();
            return;
        }
        for (QWidget *w = m_target; w && w != host; w = w->parentWidget()) {
            w->installEventFilter(this);
            m_watched << w;
        }
        if (!m_ring)
            m_ring = new Ring(host);   // goes with the window it was last in; made again
        m_ring->around(m_target, host);
    }
    QPointer<QWidget> m_target;
    QList<QPointer<QWidget>> m_watched;   // the box and the splitters up to the ring's host
    QPointer<Ring> m_ring;
};

} // namespace

void follow()
{
    static Follower *follower = nullptr;
    if (!follower)
        follower = new Follower;   // lives as long as the program
}

} // namespace FocusRing
