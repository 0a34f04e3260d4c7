/*
 * Shows one icon in a fixed square that lets mouse events through to what lies beneath. The colour
 * is looked up at each paint, so a repaint is all that a new icon or colour needs.
 */
#include "widgets/icon_view.h"

#include "theme/theme_scope.h"

#include <QPainter>

#include <cmath>

namespace quillmar {

IconView::IconView(AppIcon icon, qreal size, std::optional<ColorRef> colour, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_size(size), m_colour(std::move(colour))
{
    // sizeHint reads m_size, which the initialiser list has already set.
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconView::setIcon(AppIcon icon)
{
    m_icon = icon;
    update();
}

void IconView::setColour(std::optional<ColorRef> colour)
{
    m_colour = std::move(colour);
    update();
}

QColor IconView::colour() const
{
    const AppTheme &theme = ThemeScope::themeOf(this);
    // A set colour wins; an empty one falls back to the theme.
    return m_colour ? m_colour->resolve(theme.colors()) : theme.iconColour();
}

QSize IconView::sizeHint() const
{
    const int side = static_cast<int>(std::ceil(m_size));
    return {side, side};
}

void IconView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The widget's side is rounded up, so a size of 18.5 sits in 19 pixels with 0.25 free around
    // it.
    const QRectF square((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    paintAppIcon(painter, m_icon, square, colour());
}

} // namespace quillmar
