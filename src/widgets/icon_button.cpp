/*
 * Paints an icon, with an optional fill and label, and leaves presses to a TapFeedback that holds
 * the action. The label decides both the size and the painting: without one the button is square
 * with the icon in its centre, and with one the icon and text run from the left padding. sizeHint
 * and paintEvent share the same gap and padding constants and must stay in step.
 */
#include "widgets/icon_button.h"

#include "theme/theme_scope.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quillmar {

namespace {
constexpr qreal labelGap = 6;
constexpr qreal labelPadding = 14;
} // namespace

// options has been moved from once m_options is set, so the label is built from m_options. That
// relies on m_options being declared before m_label.
IconButton::IconButton(AppIcon icon, const QString &tooltip, std::function<void()> onPressed, IconButtonOptions options,
                       QWidget *parent)
    : QWidget(parent), m_icon(icon), m_options(std::move(options)), m_tap(this),
      m_label(m_options.label, TextStyle{.size = 14, .weight = 600, .colour = m_options.colour})
{
    setToolTip(tooltip);
    // A visible label is also the accessible name; an icon alone is named by its tooltip.
    setAccessibleName(m_options.label.isEmpty() ? tooltip : m_options.label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_tap.setAction(std::move(onPressed));
}

void IconButton::setIcon(AppIcon icon)
{
    // A repaint is enough, since the size hint depends on the icon size and not on which icon is
    // shown.
    m_icon = icon;
    update();
}

QSize IconButton::sizeHint() const
{
    if (m_options.label.isEmpty())
        return {m_options.height, m_options.height};
    // With the default icon size of 20 and a label 50 wide this is 28 + 20 + 6 + 50 = 104.
    const qreal width = 2 * labelPadding + m_options.iconSize + labelGap + m_label.naturalWidth();
    return {static_cast<int>(std::ceil(width)), m_options.height};
}

void IconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColors &c = AppColorsX::c(this);
    QPainterPath shape;
    shape.addRoundedRect(rect(), m_options.radius, m_options.radius);
    if (m_options.fill)
        painter.fillPath(shape, m_options.fill->resolve(c));
    const QColor colour = m_options.colour.resolve(c);
    // Without a fill the optional compares unequal, so the plain focus outline is used.
    const bool onAccent = m_options.fill == ColorRef(&AppColors::accent);
    m_tap.paint(painter, shape, m_options.fill ? QColor(Qt::white) : c.text1,
                onAccent ? FocusRing::Fill::accent : FocusRing::Fill::plain);
    const qreal size = m_options.iconSize;
    const qreal top = (height() - size) / 2;
    if (m_options.label.isEmpty()) {
        paintAppIcon(painter, m_icon, QRectF((width() - size) / 2, top, size, size), colour);
        return;
    }
    paintAppIcon(painter, m_icon, QRectF(labelPadding, top, size, size), colour);
    const qreal textLeft = labelPadding + size + labelGap;
    // The text is measured in the width that is left after the icon, then centred vertically by
    // its measured height.
    const QSizeF text = m_label.size(width() - textLeft);
    m_label.paint(painter, QRectF(QPointF(textLeft, (height() - text.height()) / 2), text), colour);
}

} // namespace quillmar
