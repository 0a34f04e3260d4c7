/*
 * Measures and paints a dot followed by one word of text, both centred on the widget's middle
 * line. The size hint and the painting use the same constants and the same label measurement, so
 * the two have to change together.
 */
#include "widgets/push_badge.h"

#include "theme/theme_scope.h"

#include <QPainter>

#include <cmath>

namespace quillmar {

namespace {

constexpr qreal dotDiameter = 6;
constexpr qreal gap = 4;

} // namespace

PushBadge::PushBadge(QWidget *parent)
    : QWidget(parent), m_label(QStringLiteral("Push"), {.size = 10.5, .weight = 600, .colour = &AppColors::success})
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(m_label.text());
}

QSize PushBadge::sizeHint() const
{
    const QSizeF text = m_label.size(m_label.naturalWidth() + 1);
    // Rounded up, so that a fraction is not cut off: a label 23.2 wide gives 6 + 4 + 23.2 = 33.2,
    // so 34.
    return {static_cast<int>(std::ceil(dotDiameter + gap + m_label.naturalWidth())),
            static_cast<int>(std::ceil(qMax(dotDiameter, text.height())))};
}

void PushBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor success = AppColorsX::c(this).success;
    const qreal middle = height() / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(success);
    painter.drawEllipse(QRectF(0, middle - dotDiameter / 2, dotDiameter, dotDiameter));
    const QSizeF text = m_label.size(m_label.naturalWidth() + 1);
    m_label.paint(painter, QRectF(QPointF(dotDiameter + gap, middle - text.height() / 2), text), success);
}

} // namespace quillmar
