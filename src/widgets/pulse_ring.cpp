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
    : QWidget(parent), m_diameter(diameter), m_strokeWidth(strokeWidth), m_loop(this, periodMs, [this] { repaintRing(); })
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

QRect PulseRing::ringBounds(qreal position) const
{
    if (position >= visiblePart)
        return {};
    // The pen's outer edge is at half the diameter; one more pixel for the antialiasing.
    const qreal half = m_diameter / 2 * (1 + position / visiblePart * (maxScale - 1)) + 1;
    QRectF bounds(-half, -half, 2 * half, 2 * half);
    bounds.translate(QRectF(rect()).center());
    return bounds.toAlignedRect() & rect();
}

void PulseRing::repaintRing()
{
    // Where the ring was is repainted too, so that it leaves nothing behind.
    const QRect now = ringBounds(m_loop.value());
    const QRect dirty = now | m_ringBounds;
    m_ringBounds = now;
    if (!dirty.isEmpty())
        update(dirty);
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
