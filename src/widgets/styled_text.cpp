/*
 * Wraps a text block as a widget: the block measures and paints the text, and this class adds the
 * margins and answers the layout's questions about size. Changes that can alter the size go
 * through changed(), while colour and alignment only repaint. The colour is resolved against the
 * theme at each paint, so no resolved colour is stored.
 */
#include "widgets/styled_text.h"

#include "theme/theme_scope.h"

#include <QPainter>

#include <cmath>

namespace quillmar {

namespace {

int up(qreal value)
{
    // Rounds up so that no text is cut, but lets floating-point noise pass: 20.3 gives 21, while
    // 20.0000001 gives 20.
    return static_cast<int>(std::ceil(value - 1e-6));
}

} // namespace

StyledText::StyledText(const QString &text, const TextStyle &style, QWidget *parent)
    : QWidget(parent), m_block(text, style)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text);
}

StyledText::StyledText(const QString &text, TextRole role, QWidget *parent)
    : StyledText(text, TextStyle::of(role), parent)
{
}

void StyledText::setText(const QString &text)
{
    if (text == m_block.text())
        return;
    m_block.setText(text);
    setAccessibleName(text);
    changed();
}

void StyledText::setStyle(const TextStyle &style)
{
    m_block.setStyle(style);
    changed();
}

void StyledText::setColour(ColorRef colour)
{
    m_block.setStyle(m_block.style().withColour(colour));
    update();
}

QColor StyledText::colour() const
{
    return m_block.style().colour.resolve(AppColorsX::c(this));
}

void StyledText::setAlignment(Qt::Alignment alignment)
{
    m_block.setAlignment(alignment);
    update();
}

void StyledText::setMaxLines(int lines)
{
    m_block.setMaxLines(lines);
    changed();
}

void StyledText::changed()
{
    // Makes the parent layout ask for the size hints again; a repaint alone would keep the old
    // geometry.
    updateGeometry();
    update();
}

QSize StyledText::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const qreal width = m_block.naturalWidth();
    // Measured one unit wider than the text needs, so that rounding can't wrap the last word and
    // double the height.
    return QSize(up(width), up(m_block.size(width + 1).height())).grownBy(margins);
}

QSize StyledText::minimumSizeHint() const
{
    // A single-line text may shrink to nothing; others keep the block's minimum width. The height
    // is that of one line.
    const qreal width = m_block.maxLines() == 1 ? 0 : m_block.minimumWidth();
    return QSize(up(width), up(m_block.lineBoxHeight())).grownBy(contentsMargins());
}

int StyledText::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // The text gets the width inside the margins: with 4 at the left and 9 below, a width of 200
    // is measured at 196 and 9 is added to the height.
    return up(m_block.size(width - margins.left() - margins.right()).height()) + margins.top() + margins.bottom();
}

void StyledText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    m_block.paint(painter, contentsRect(), colour());
}

} // namespace quillmar
