/*
 * A fixed one-pixel-high widget that expands sideways and fills its rectangle with the theme's
 * divider colour, less the inset at each end.
 */
#include "widgets/inset_divider.h"

#include "theme/theme_scope.h"

#include <QPainter>

namespace quillmar {

InsetDivider::InsetDivider(int inset, QWidget *parent) : QWidget(parent), m_inset(inset)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void InsetDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect().adjusted(m_inset, 0, -m_inset, 0), AppColorsX::c(this).divider);
}

} // namespace quillmar
