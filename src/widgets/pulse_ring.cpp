#include "widgets/pulse_ring.h"

#include "theme/theme_scope.h"

#include <QPainter>

#include <cmath>

namespace quillmar {

namespace {

constexpr qreal visiblePart = 0.7;

} // namespace

PulseRing::PulseRing(qreal diameter, qreal strokeWidth, int periodMs, QWidget *parent)
    : QWidget(parent), m_diameter(diameter), m_strokeWidth(strokeWidth), m_loop(this, periodMs)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

QSize PulseRing::sizeHint() const
{
    const int side = static_cast<int>(std::ceil((m_diameter + m_strokeWidth) * maxScale));
    return {side, side};
}

void PulseRing::paintEvent(QPaintEvent *)
{
    const qreal v = m_loop.value();
    if (v >= visiblePart)
        return;
    const qreal grown = v / visiblePart;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(0.55 * (1 - grown));
    painter.translate(QRectF(rect()).center());
    painter.scale(1 + grown * (maxScale - 1), 1 + grown * (maxScale - 1));
    painter.setPen(QPen(AppColorsX::c(this).accent, m_strokeWidth));
    painter.setBrush(Qt::NoBrush);
    const qreal radius = (m_diameter - m_strokeWidth) / 2;
    painter.drawEllipse(QPointF(), radius, radius);
}

} // namespace quillmar
