#include "widgets/pulse_ring.h"

#include "theme/theme_scope.h"

#include <QPainter>

#include <cmath>

namespace quillmar {

namespace {

constexpr qreal visiblePart = 0.7;
constexpr qreal edgeFade = 14;   // how far from the top and bottom edges the ring fades out

} // namespace

PulseRing::PulseRing(qreal diameter, qreal strokeWidth, int periodMs, QWidget *parent)
    : QWidget(parent), m_diameter(diameter), m_strokeWidth(strokeWidth), m_loop(this, periodMs)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    resize(sizeHint());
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
    const qreal scale = 1 + grown * (maxScale - 1);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(0.55 * (1 - grown));
    const QColor accent = AppColorsX::c(this).accent;
    QColor clear = accent;
    clear.setAlpha(0);
    const qreal edge = qMin(0.5, edgeFade / qMax(1, height()));
    QLinearGradient fade(0, 0, 0, height());
    fade.setColorAt(0, clear);
    fade.setColorAt(edge, accent);
    fade.setColorAt(1 - edge, accent);
    fade.setColorAt(1, clear);
    painter.setPen(QPen(QBrush(fade), m_strokeWidth * scale));
    painter.setBrush(Qt::NoBrush);
    const qreal radius = (m_diameter - m_strokeWidth) / 2 * scale;
    painter.drawEllipse(QRectF(rect()).center(), radius, radius);
}

} // namespace quillmar
