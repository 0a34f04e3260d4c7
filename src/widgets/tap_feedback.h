#pragma once

#include "widgets/focus_ring.h"

#include <QObject>
#include <QPointF>
#include <QVariantAnimation>

#include <functional>

class QPainter;
class QPainterPath;
class QWidget;

namespace quillmar {

// Makes a widget tappable: a pointing cursor, a hover tint, a ripple that spreads from the press
// point, the focus ring while it holds the keyboard focus, activation by a click released inside
// the widget or by Space or Enter while it has the keyboard focus. Without an action the widget
// is inert and clicks pass to its parent. The host paints the feedback with paint() over its own
// fill.
class TapFeedback : public QObject {
    Q_OBJECT

public:
    explicit TapFeedback(QWidget *host);

    void setAction(std::function<void()> action);
    bool isActive() const { return static_cast<bool>(m_action); }

    // Paints hover and ripple inside `shape` as tints of `colour`, and the focus ring along its
    // edge; `fill` is what the host fills `shape` with.
    void paint(QPainter &painter, const QPainterPath &shape, const QColor &colour,
               FocusRing::Fill fill = FocusRing::Fill::plain) const;
    // Whether the focus ring shows: the host holds the focus, and a click did not give it.
    bool showsFocus() const;
    // For a host whose ring is drawn outside its box: paint() leaves the ring out.
    void leaveRingOut() { m_paintsRing = false; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void press(const QPointF &position);
    void release(bool inside);
    void activate();

    QWidget *m_host;
    std::function<void()> m_action;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_focusByClick = false;   // a control focused by a click shows no ring
    bool m_paintsRing = true;
    QPointF m_origin;
    QVariantAnimation m_spread;
    QVariantAnimation m_fade;
};

} // namespace quillmar
