/*
 * Paints a filled rounded square of fixed size and centres one child on it. The child is
 * reparented to the chip, which deletes it along with itself, and is placed in resizeEvent as
 * there is no layout.
 */
#include "widgets/icon_chip.h"

#include "theme/theme_scope.h"

#include <QPainter>

#include <cmath>

namespace quillmar {

IconChip::IconChip(QWidget *child, qreal side, qreal radius, std::optional<ColorRef> fill, QWidget *parent)
    : QWidget(parent), m_child(child), m_radius(radius), m_fill(fill.value_or(&AppColors::accentSoft))
{
    const int extent = static_cast<int>(std::ceil(side));
    setFixedSize(extent, extent);
    m_child->setParent(this);
}

void IconChip::resizeEvent(QResizeEvent *event)
{
    // The child gets its size hint, capped at the chip: a hint of 48 in a chip of 40 becomes 40.
    QRect placed(QPoint(), m_child->sizeHint().boundedTo(size()));
    placed.moveCenter(rect().center());
    m_child->setGeometry(placed);
    QWidget::resizeEvent(event);
}

void IconChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill.resolve(AppColorsX::c(this)));
    painter.drawRoundedRect(rect(), m_radius, m_radius);
}

} // namespace quillmar
