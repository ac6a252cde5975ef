#include "widgets/FocusRing.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>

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
    void around(QWidget *target)
    {
        if (parentWidget() != target->parentWidget())
            setParent(target->parentWidget());
        setGeometry(target->geometry());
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
        if (watched == m_target && (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show))
            moveTo(m_target);
        else if (watched == m_target && event->type() == QEvent::Hide && m_ring)
            m_ring->hide();
        return false;
    }

private:
    void moveTo(QWidget *now)
    {
        // a text box's viewport or a pane's own child that took the focus stands for its box
        while (now && !takesRing(now) && now->parentWidget() && takesRing(now->parentWidget()))
            now = now->parentWidget();
        if (m_target && m_target != now)
            m_target->removeEventFilter(this);
        m_target = takesRing(now) ? now : nullptr;
        if (!m_target) {
            if (m_ring)
                m_ring->hide();
            return;
        }
        m_target->installEventFilter(this);
        if (!m_ring)
            m_ring = new Ring(m_target->parentWidget());   // goes with the window it was last in; made again
        m_ring->around(m_target);
    }
    QPointer<QWidget> m_target;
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
