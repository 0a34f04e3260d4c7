/*
 * Paints a rounded block with a three-stop gradient whose place follows the loop's position, so
 * each step of the loop moves the band by a repaint.
 */
#include "widgets/shimmer_box.h"

#include "theme/theme_scope.h"

#include <QPainter>

namespace quillmar {

ShimmerBox::ShimmerBox(std::optional<int> width, int height, qreal radius, QWidget *parent)
    : QWidget(parent), m_radius(radius), m_loop(this, periodMs)
{
    setFixedHeight(height);
    if (width)
        setFixedWidth(*width);
    else
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ShimmerBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColors &c = AppColorsX::c(this);
    const qreal v = m_loop.value();
    // The span stays 2 wide with the highlight at its middle, 2 * v - 1: that is -1 when v is 0, 0
    // when v is 0.5 and 1 when v is 1.
    const AppGradient band{.begin = {2 * v - 2, 0},
                           .end = {2 * v, 0},
                           .stops = {{0, c.shimmerBase}, {0.5, c.shimmerHighlight}, {1, c.shimmerBase}}};
    painter.setPen(Qt::NoPen);
    painter.setBrush(band.within(rect()));
    painter.drawRoundedRect(rect(), m_radius, m_radius);
}

} // namespace quillmar
