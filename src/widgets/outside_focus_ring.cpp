/*
 * Shows a control's focus ring as a separate widget in an ancestor, so that it can extend beyond
 * the control without being clipped. `follow` is given the control's own events, and the event
 * filter watches the ancestors between control and ring; both lead to `place`, which works out
 * everything afresh.
 */
#include "widgets/outside_focus_ring.h"

#include "theme/theme_scope.h"
#include "widgets/focus_ring.h"
#include "widgets/tap_feedback.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace quillmar {

namespace {

class RingWidget : public QWidget {
public:
    explicit RingWidget(QWidget *parent) : QWidget(parent)
    {
        // The ring lies over the control, so clicks have to pass through it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        FocusRing::paint(painter, shape, AppColorsX::c(this));
    }
};

} // namespace

// The control and the tap feedback are held by reference and have to outlive this object.
OutsideFocusRing::OutsideFocusRing(QWidget &control, TapFeedback &tap, std::function<QRect()> ringed)
    : m_control(control), m_tap(tap), m_ringed(std::move(ringed))
{
    m_tap.leaveRingOut();
}

OutsideFocusRing::~OutsideFocusRing()
{
    unwatch();
    delete m_ring;
}

QWidget *OutsideFocusRing::shown() const
{
    return m_ring && m_ring->isVisible() ? m_ring.data() : nullptr;
}

void OutsideFocusRing::follow(QEvent::Type type)
{
    switch (type) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        place();
        break;
    default:
        break;
    }
}

bool OutsideFocusRing::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        place();
    // The event is only observed; the ancestor still receives it.
    return false;
}

void OutsideFocusRing::unwatch()
{
    for (const QPointer<QWidget> &widget : std::as_const(m_watched)) {
        if (widget)
            widget->removeEventFilter(this);
    }
    m_watched.clear();
}

void OutsideFocusRing::place()
{
    // Filters are rebuilt on each call, because the chain of ancestors may have changed.
    unwatch();
    if (!m_tap.showsFocus() || !m_control.isVisible()) {
        if (m_ring)
            m_ring->hide();
        return;
    }
    const QRect ringed = m_ringed();
    QWidget *host = m_control.parentWidget();
    QRect placed;
    while (host) {
        placed = QRect(m_control.mapTo(host, ringed.topLeft()), ringed.size());
        // Climbs until the ring fits or the window is reached. A ring at (-3, -3), 46 by 26, does
        // not fit a 40 by 20 parent; if that parent sits at (10, 10) in a 100 by 50 one, it
        // becomes (7, 7) and fits.
        if (host->rect().contains(placed) || host->isWindow())
            break;
        // Moving a skipped ancestor shifts the control against the ring, so it is watched; the
        // chosen host carries the ring along.
        m_watched.append(host);
        host = host->parentWidget();
    }
    if (!host) {
        unwatch();
        return;
    }
    for (const QPointer<QWidget> &widget : std::as_const(m_watched))
        widget->installEventFilter(this);
    // Deleting the ring also clears the guarded pointer, so the next check creates one in the new
    // host.
    if (m_ring && m_ring->parentWidget() != host)
        delete m_ring;
    if (!m_ring)
        m_ring = new RingWidget(host);
    m_ring->setGeometry(placed);
    m_ring->raise();
    m_ring->show();
}

} // namespace quillmar
