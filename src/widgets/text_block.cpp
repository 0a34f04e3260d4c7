/*
 * Lays plain text out with QTextLayout for a given width and draws it. Measuring and painting both
 * go through laidOut(), which keeps the layout of the last width asked for, so a size() followed
 * by a paint() at the same width lays out once. The natural and minimum widths have caches of
 * their own, filled on first use. Each setter that changes something drops all the caches, and the
 * const methods rebuild them through mutable members.
 */
#include "widgets/text_block.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

#include <cmath>
#include <limits>

namespace quillmar {

namespace {

constexpr qreal unbounded = 1e6;

// QTextLayout breaks lines at the line separator, not at '\n'. One character replaces one, so a
// position in the copy is the same position in m_text; laidOut() relies on this.
QString displayed(const QString &text)
{
    QString copy = text;
    copy.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return copy;
}

} // namespace

// The font comes from m_style, since `style` has been moved from by then; this needs m_style
// declared before m_font.
TextBlock::TextBlock(QString text, TextStyle style) : m_text(std::move(text)), m_style(std::move(style)), m_font(m_style.font())
{
}

void TextBlock::setText(QString text)
{
    if (text == m_text)
        return;
    m_text = std::move(text);
    invalidate();
}

void TextBlock::setStyle(TextStyle style)
{
    if (style == m_style)
        return;
    m_style = std::move(style);
    m_font = m_style.font();
    invalidate();
}

void TextBlock::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    invalidate();
}

void TextBlock::setMaxLines(int lines)
{
    m_maxLines = lines;
    invalidate();
}

void TextBlock::invalidate()
{
    // An empty Laid has no layout, which makes laidOut() build again; -1 marks a width not yet
    // measured.
    m_laid = {};
    m_naturalWidth = -1;
    m_minimumWidth = -1;
}

// A set lineHeight is a multiple of the font size: 1.5 at size 20 gives 30. Without one, the
// font's ascent and descent are used, with no leading.
qreal TextBlock::lineBoxHeight() const
{
    const QFontMetricsF metrics(m_font);
    return m_style.lineHeight ? *m_style.lineHeight * m_style.size : metrics.ascent() + metrics.descent();
}

// The reference stays good until a setter clears the cache or another width is asked for.
const TextBlock::Laid &TextBlock::laidOut(qreal width) const
{
    if (m_laid.layout && qFuzzyCompare(m_laid.width, width))
        return m_laid;

    m_laid = {};
    m_laid.width = width;
    m_laid.layout = std::make_unique<QTextLayout>(displayed(m_text), m_font);
    QTextOption option(m_alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_laid.layout->setTextOption(option);

    const QFontMetricsF metrics(m_font);
    const qreal box = lineBoxHeight();
    const qreal glyphs = metrics.ascent() + metrics.descent();
    // Scales the ascent with the box: ascent 12, descent 4 and box 24 put the baseline at 18, so 6
    // of the extra 8 lie above and 2 below.
    const qreal baseline = glyphs > 0 ? metrics.ascent() * box / glyphs : 0;

    QTextLayout &layout = *m_laid.layout;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // A line's position is its top, so its own ascent is taken off; baselines stay evenly
        // spaced even where a fallback font makes a line taller.
        line.setPosition({0, m_laid.lines * box + baseline - line.ascent()});
        ++m_laid.lines;
        if (m_maxLines > 0 && m_laid.lines == m_maxLines) {
            const int rest = line.textStart() + line.textLength();
            if (rest < m_text.size()) {
                // Elision starts from the last line's first character and takes in everything
                // after it. Separators become spaces because the result is drawn as one line.
                const QString tail = displayed(m_text).mid(line.textStart()).replace(QChar::LineSeparator, QLatin1Char(' '));
                m_laid.elidedLast = metrics.elidedText(tail, Qt::ElideRight, width);
            }
            break;
        }
    }
    layout.endLayout();
    return m_laid;
}

QSizeF TextBlock::size(qreal width) const
{
    const Laid &laid = laidOut(width);
    qreal used = 0;
    for (int i = 0; i < laid.layout->lineCount(); ++i)
        used = qMax(used, laid.layout->lineAt(i).naturalTextWidth());
    // An elided line fills the width up to the ellipsis, so it claims the whole width.
    if (!laid.elidedLast.isEmpty())
        used = width;
    return {qMin(used, width), qMax(1, laid.lines) * lineBoxHeight()};
}

qreal TextBlock::naturalWidth() const
{
    if (m_naturalWidth < 0) {
        QTextLayout layout(displayed(m_text), m_font);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal widest = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // With wrapping off, only the line separators end a line.
            line.setLineWidth(unbounded);
            widest = qMax(widest, line.naturalTextWidth());
        }
        layout.endLayout();
        m_naturalWidth = widest;
    }
    return m_naturalWidth;
}

qreal TextBlock::minimumWidth() const
{
    if (m_minimumWidth < 0) {
        QTextLayout layout(displayed(m_text), m_font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        // Zero width forces a break at each place WordWrap allows, leaving the widest unbreakable
        // piece as the layout's minimum.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
            line.setLineWidth(0);
        layout.endLayout();
        m_minimumWidth = qMin(layout.minimumWidth(), naturalWidth());
    }
    return m_minimumWidth;
}

void TextBlock::paint(QPainter &painter, const QRectF &rect, const QColor &colour) const
{
    const Laid &laid = laidOut(rect.width());
    painter.save();
    painter.setPen(colour);
    painter.setFont(m_font);
    // When the text was cut, the last line in the layout still holds the uncut words, so it is
    // left out here and its elided text drawn below.
    const int drawn = laid.elidedLast.isEmpty() ? laid.lines : laid.lines - 1;
    for (int i = 0; i < drawn; ++i)
        laid.layout->lineAt(i).draw(&painter, rect.topLeft());
    if (!laid.elidedLast.isEmpty()) {
        const QTextLine last = laid.layout->lineAt(laid.lines - 1);
        const qreal textWidth = QFontMetricsF(m_font).horizontalAdvance(laid.elidedLast);
        qreal x = rect.left();
        if (m_alignment & Qt::AlignHCenter)
            x += (rect.width() - textWidth) / 2;
        else if (m_alignment & Qt::AlignRight)
            x += rect.width() - textWidth;
        // drawText() takes the baseline, not the top as QTextLine::draw() does. The layout's
        // alignment does not reach this text, hence the x worked out above: 80 wide in 100,
        // centred, starts at 10.
        painter.drawText(QPointF(x, rect.top() + last.y() + last.ascent()), laid.elidedLast);
    }
    painter.restore();
}

} // namespace quillmar
