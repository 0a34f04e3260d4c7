#include "widgets/tap_feedback.h"

#include "theme/theme_scope.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <cmath>

namespace quillmar {

namespace {

constexpr qreal hoverOpacity = 0.06;
constexpr qreal rippleOpacity = 0.12;

QColor tint(QColor colour, qreal opacity)
{
    colour.setAlphaF(colour.alphaF() * opacity);
    return colour;
}

} // namespace

TapFeedback::TapFeedback(QWidget *host) : QObject(host), m_host(host)
{
    m_host->installEventFilter(this);
    m_spread.setDuration(300);
    m_spread.setStartValue(0.0);
    m_spread.setEndValue(1.0);
    m_spread.setEasingCurve(QEasingCurve::OutCubic);
    m_fade.setDuration(250);
    m_fade.setStartValue(1.0);
    m_fade.setEndValue(0.0);
    for (auto *animation : {&m_spread, &m_fade})
        connect(animation, &QVariantAnimation::valueChanged, m_host, qOverload<>(&QWidget::update));
    setAction({});
}

void TapFeedback::setAction(std::function<void()> action)
{
    m_action = std::move(action);
    if (isActive()) {
        m_host->setCursor(Qt::PointingHandCursor);
        m_host->setFocusPolicy(Qt::TabFocus);
    } else {
        m_host->unsetCursor();
        m_host->setFocusPolicy(Qt::NoFocus);
        m_pressed = false;
        m_spread.stop();
        m_fade.stop();
    }
    m_host->update();
}

bool TapFeedback::showsFocus() const
{
    return isActive() && m_host->hasFocus() && !m_focusByClick;
}

void TapFeedback::paint(QPainter &painter, const QPainterPath &shape, const QColor &colour, FocusRing::Fill fill) const
{
    if (!isActive())
        return;
    if (m_paintsRing && showsFocus())
        FocusRing::paint(painter, shape, AppColorsX::c(m_host), fill);
    painter.save();
    painter.setClipPath(shape, Qt::IntersectClip);
    if (m_hovered)
        painter.fillPath(shape, tint(colour, hoverOpacity));
    const bool rippling = m_pressed || m_fade.state() == QAbstractAnimation::Running;
    if (rippling) {
        const QRectF bounds = shape.boundingRect();
        qreal reach = 0;
        for (const QPointF &corner : {bounds.topLeft(), bounds.topRight(), bounds.bottomLeft(), bounds.bottomRight()})
            reach = qMax(reach, std::hypot(corner.x() - m_origin.x(), corner.y() - m_origin.y()));
        const qreal radius = reach * m_spread.currentValue().toReal();
        const qreal fade = m_pressed ? 1.0 : m_fade.currentValue().toReal();
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint(colour, rippleOpacity * fade));
        painter.drawEllipse(m_origin, radius, radius);
    }
    painter.restore();
}

bool TapFeedback::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_host)
        return false;
    // The pointer is followed while inert too, so that an action given back later finds the
    // hover as it is, not as it was when the action was taken away.
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        m_hovered = event->type() == QEvent::Enter;
        m_host->update();
        return false;
    }
    // A widget hidden with its page gets no Leave: once shown again it waits for the pointer.
    if (event->type() == QEvent::Hide) {
        m_hovered = false;
        return false;
    }
    if (!isActive())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        press(mouse->position());
        mouse->accept();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !m_pressed)
            return false;
        mouse->accept();
        release(m_host->rect().contains(mouse->position().toPoint()));
        return true;
    }
    case QEvent::FocusIn: {
        // Focus that comes back with the window or after a popup keeps the mark it had; any
        // other focus but a click's means Enter acts here, so the ring shows.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            m_focusByClick = reason == Qt::MouseFocusReason;
        m_host->update();
        return false;
    }
    case QEvent::FocusOut:
        m_host->update();
        return false;
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->isAutoRepeat() || (key->key() != Qt::Key_Space && key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter))
            return false;
        key->accept();
        activate();
        return true;
    }
    default:
        return false;
    }
}

void TapFeedback::press(const QPointF &position)
{
    m_pressed = true;
    m_origin = position;
    m_fade.stop();
    m_spread.start();
    m_host->update();
}

void TapFeedback::release(bool inside)
{
    m_pressed = false;
    m_fade.start();
    if (inside)
        activate();
}

void TapFeedback::activate()
{
    // The action may replace this feedback's action or take the host off screen: run a copy.
    const auto action = m_action;
    action();
}

} // namespace quillmar
