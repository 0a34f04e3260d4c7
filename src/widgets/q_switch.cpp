/*
 * Draws a sliding knob on a track and animates it between its two ends. A click only calls
 * onChanged with the opposite value; setValue() records a new value and starts the animation,
 * whose steps move m_position and repaint. The track colour and the knob both follow m_position,
 * so they stay in step.
 */
#include "widgets/q_switch.h"

#include "theme/theme_scope.h"
#include "widgets/app_curves.h"
#include "widgets/box_shadow.h"

#include <QPainter>
#include <QPainterPath>

namespace quillmar {

namespace {

constexpr qreal inset = 2;
constexpr qreal knobDiameter = 24;
constexpr qreal trackRadius = 15;

} // namespace

QSwitch::QSwitch(bool value, std::function<void(bool)> onChanged, QWidget *parent)
    : QWidget(parent), m_tap(this), m_value(value), m_position(value ? 1 : 0)
{
    setFixedSize(trackWidth, trackHeight);
    m_move.setDuration(moveDurationMs);
    m_move.setEasingCurve(AppCurves::easeOut());
    connect(&m_move, &QVariantAnimation::valueChanged, this, [this](const QVariant &position) {
        m_position = position.toReal();
        update();
    });
    setOnChanged(std::move(onChanged));
}

void QSwitch::setValue(bool value)
{
    if (value == m_value)
        return;
    m_value = value;
    m_move.stop();
    // Starts where the knob is now, so that a change made midway, say at 0.4, turns back without a
    // jump.
    m_move.setStartValue(m_position);
    m_move.setEndValue(value ? 1.0 : 0.0);
    m_move.start();
}

void QSwitch::setOnChanged(std::function<void(bool)> onChanged)
{
    m_onChanged = std::move(onChanged);
    if (!m_onChanged) {
        m_tap.setAction({});
        return;
    }
    m_tap.setAction([this] {
        // A copy, since the callback may call setOnChanged() and so replace the stored function
        // while it runs.
        const auto onChanged = m_onChanged;
        onChanged(!m_value);
    });
}

void QSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColors &c = AppColorsX::c(this);
    const QRectF track = rect();
    // Limited to half the height: 14 for the 28 high track.
    const qreal radius = qMin(trackRadius, track.height() / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(mixColors(c.trackOff, c.success, m_position));
    painter.drawRoundedRect(track, radius, radius);
    if (m_tap.showsFocus()) {
        QPainterPath shape;
        shape.addRoundedRect(track, radius, radius);
        FocusRing::paint(painter, shape, c);
    }

    // 46 - 4 - 24 = 18, so the knob's left edge runs from 2 to 20.
    const qreal travel = track.width() - 2 * inset - knobDiameter;
    const QRectF knob(inset + travel * m_position, inset, knobDiameter, knobDiameter);
    BoxShadow{.colour = QColor(0, 0, 0, 102), .blurRadius = 3, .offset = {0, 1}}.paint(painter, knob, knobDiameter / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(knob);
}

} // namespace quillmar
