/*
 * Draws a pill-shaped chip whose look is governed by one number, the emphasis, from 0 (plain) to 1
 * (chosen). setChosen() moves that number, by animation or at once, and paintEvent() mixes the
 * fill, border and text colours from it. A tap only runs the given action; the caller is expected
 * to call setChosen() in response.
 */
#include "screens/activity/activity_filter_chip.h"

#include "theme/theme_scope.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quillmar {

namespace {

constexpr int paddingX = 14;
constexpr int chipHeight = 32;

} // namespace

ActivityFilterChip::ActivityFilterChip(const QString &label, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_tap(this), m_label(label, TextStyle{.size = 13, .weight = 600})
{
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_tap.setAction(std::move(onTap));
    m_change.setDuration(changeMs);
    m_change.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_change, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_emphasis = value.toReal();
        update();
    });
}

void ActivityFilterChip::setChosen(bool chosen)
{
    if (chosen == m_chosen)
        return;
    m_chosen = chosen;
    setAccessibleDescription(chosen ? QStringLiteral("selected") : QString());
    // Stopped first, so that a running animation cannot overwrite the emphasis set below.
    m_change.stop();
    if (!isVisible()) {   // nothing to animate before it is first seen
        m_emphasis = chosen ? 1 : 0;
        update();
        return;
    }
    // Starts from the emphasis reached so far: a chip released at 0.4 goes from 0.4 back to 0
    // without a jump.
    m_change.setStartValue(m_emphasis);
    m_change.setEndValue(chosen ? 1.0 : 0.0);
    m_change.start();
}

QSize ActivityFilterChip::sizeHint() const
{
    // A label 50.3 wide gives 51 + 28 = 79.
    return {static_cast<int>(std::ceil(m_label.naturalWidth())) + 2 * paddingX, chipHeight};
}

void ActivityFilterChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColors &c = AppColorsX::c(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = box.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    painter.fillPath(shape, mixColors(c.card, c.accent, m_emphasis));
    QColor border = c.border;
    // The border fades out as the fill comes in; at an emphasis of 0.25 it keeps 75% of its
    // opacity.
    border.setAlphaF(border.alphaF() * (1 - m_emphasis));
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);
    // The feedback colour and focus ring are not mixed but switch at the halfway point, to suit
    // whichever fill dominates.
    m_tap.paint(painter, shape, m_emphasis > 0.5 ? QColor(Qt::white) : c.text1,
                m_emphasis > 0.5 ? FocusRing::Fill::accent : FocusRing::Fill::plain);
    const QColor text = mixColors(c.text2, Qt::white, m_emphasis);
    const QSizeF size = m_label.size(width());
    m_label.paint(painter, QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), text);
}

} // namespace quillmar
