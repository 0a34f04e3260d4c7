/*
 * Paints a rounded square in a theme gradient or fill and centres white text on it. The letter and
 * fill setters only store state and request a repaint; colours are resolved during painting, so
 * they follow the current theme.
 */
#include "widgets/monogram.h"

#include "theme/theme_scope.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quillmar {

Monogram::Monogram(const QString &letter, qreal side, qreal radius, MonogramOptions options, QWidget *parent)
    : QWidget(parent), m_radius(radius), m_options(std::move(options))
{
    // A fractional side is rounded up for the widget, but the default font size uses the exact
    // one: 37.5 gives a 38 tile and 13.5 text.
    const int extent = static_cast<int>(std::ceil(side));
    setFixedSize(extent, extent);
    m_letter.setStyle({.size = m_options.fontSize.value_or(0.36 * side), .weight = 700, .lineHeight = 1.0, .colour = Qt::white});
    m_letter.setAlignment(Qt::AlignHCenter);
    setLetter(letter);
}

void Monogram::setLetter(const QString &letter)
{
    m_letter.setText(letter);
    setAccessibleName(letter);
    update();
}

void Monogram::setFill(std::optional<ColorRef> fill)
{
    m_options.fill = std::move(fill);
    update();
}

void Monogram::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColors &c = AppColorsX::c(this);
    const QRectF tile = rect();
    QPainterPath shape;
    shape.addRoundedRect(tile, m_radius, m_radius);
    if (m_options.gradient)
        painter.fillPath(shape, m_options.gradient(c).within(tile));
    else
        painter.fillPath(shape, m_options.fill.value_or(&AppColors::accent).resolve(c));

    const QSizeF letter = m_letter.size(tile.width());
    // Centres the measured height: a block 14 high in a tile 40 high starts at 13.
    m_letter.paint(painter, QRectF(tile.left(), tile.center().y() - letter.height() / 2, tile.width(), letter.height()), Qt::white);
}

} // namespace quillmar
