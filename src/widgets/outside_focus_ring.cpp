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

OutsideFocusRing::OutsideFocusRing(QWidget &control, TapFeedback &tap, std::function<QRect()> ringed)
    : m_control(control), m_tap(tap), m_ringed(std::move(ringed))
{
    m_tap.leaveRingOut();
}

OutsideFocusRing::~OutsideFocusRing()
{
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

void OutsideFocusRing::place()
{
    QWidget *parent = m_control.parentWidget();
    if (m_ring && m_ring->parentWidget() != parent)
        delete m_ring;
    if (!m_tap.showsFocus() || !parent || !m_control.isVisible()) {
        if (m_ring)
            m_ring->hide();
        return;
    }
    if (!m_ring)
        m_ring = new RingWidget(parent);
    m_ring->setGeometry(m_ringed().translated(m_control.pos()));
    m_ring->raise();
    m_ring->show();
}

} // namespace quillmar
