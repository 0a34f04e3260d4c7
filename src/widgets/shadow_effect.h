#pragma once

#include "widgets/box_shadow.h"

#include <QGraphicsEffect>

namespace quillmar {

// Draws a box shadow of the widget's rounded shape under the widget, reaching outside it the way
// shadows do.
class ShadowEffect : public QGraphicsEffect {
    Q_OBJECT

public:
    ShadowEffect(qreal cornerRadius, QObject *parent = nullptr);

    void setShadow(const BoxShadow &shadow);
    // Dims the shadow along with a widget that dims its own painting.
    void setShadowOpacity(qreal opacity);

    QRectF boundingRectFor(const QRectF &rect) const override;

protected:
    void draw(QPainter *painter) override;

private:
    qreal m_cornerRadius;
    BoxShadow m_shadow;
    qreal m_opacity = 1.0;
};

} // namespace quillmar
