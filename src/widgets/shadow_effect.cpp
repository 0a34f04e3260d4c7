/*
 * Paints the shadow first and the unchanged source over it, within bounds widened by the shadow's
 * reach.
 */
#include "widgets/shadow_effect.h"

#include <QPainter>

namespace quillmar {

ShadowEffect::ShadowEffect(qreal cornerRadius, QObject *parent) : QGraphicsEffect(parent), m_cornerRadius(cornerRadius)
{
}

void ShadowEffect::setShadow(const BoxShadow &shadow)
{
    m_shadow = shadow;
    // The bounds depend on the shadow's reach, so they must be renewed with it or a larger shadow
    // would be cut off.
    updateBoundingRect();
    update();
}

void ShadowEffect::setShadowOpacity(qreal opacity)
{
    if (qFuzzyCompare(opacity, m_opacity))
        return;
    m_opacity = opacity;
    update();
}

QRectF ShadowEffect::boundingRectFor(const QRectF &rect) const
{
    const qreal reach = m_shadow.reach();
    return rect.adjusted(-reach, -reach, reach, reach);
}

void ShadowEffect::draw(QPainter *painter)
{
    painter->save();
    // Multiplied, not replaced: a painter at 0.5 with a shadow opacity of 0.4 paints at 0.2. The
    // restore keeps this off the source.
    painter->setOpacity(painter->opacity() * m_opacity);
    m_shadow.paint(*painter, sourceBoundingRect(Qt::LogicalCoordinates), m_cornerRadius);
    painter->restore();
    drawSource(painter);
}

} // namespace quillmar
