/*
 * Joins three strings into one paragraph and draws it centred, with the middle one in bold.
 * Measuring and painting both go through layOut, so the height reported for a width matches the
 * lines that are painted at it.
 */
#include "widgets/emphasis_text.h"

#include "theme/theme_scope.h"

#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace quillmar {

// The emphasis is kept as an offset and a length in QChar units: "Delete " before "Notes" gives
// start 7 and length 5. Both hold only as long as m_text is unchanged.
EmphasisText::EmphasisText(const QString &before, const QString &emphasis, const QString &after, TextStyle style,
                           QWidget *parent)
    : QWidget(parent), m_text(before + emphasis + after), m_emphasisStart(int(before.size())),
      m_emphasisLength(int(emphasis.size())), m_style(std::move(style))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(m_text);
}

// Returns the total height. colours may be null when only measuring; the bold weight is applied
// even then, because it widens the run and can move line breaks.
qreal EmphasisText::layOut(QTextLayout &layout, qreal width, const AppColors *colours) const
{
    layout.setText(m_text);
    layout.setFont(m_style.font());
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QTextLayout::FormatRange bold;
    bold.start = m_emphasisStart;
    bold.length = m_emphasisLength;
    bold.format.setFontWeight(QFont::Bold);
    if (colours)
        bold.format.setForeground(colours->text1);
    layout.setFormats({bold});
    // A style's line height is a factor of its font size: 1.4 at size 15 gives 21. Without one,
    // the regular font's height is used.
    const qreal lineHeight = m_style.lineHeight ? *m_style.lineHeight * m_style.size : QFontMetricsF(m_style.font()).height();
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
        y += lineHeight;
    }
    layout.endLayout();
    return y;
}

QSize EmphasisText::sizeHint() const
{
    return {300, heightForWidth(300)};
}

QSize EmphasisText::minimumSizeHint() const
{
    return {80, heightForWidth(80)};
}

int EmphasisText::heightForWidth(int width) const
{
    QTextLayout layout;
    // Rounded up so that a fractional height doesn't cut off the last line.
    return int(std::ceil(layOut(layout, width, nullptr)));
}

void EmphasisText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const AppColors &c = AppColorsX::c(this);
    QTextLayout layout;
    layOut(layout, width(), &c);
    // The pen colours the text outside the emphasis, whose format has its own foreground.
    painter.setPen(m_style.colour.resolve(c));
    layout.draw(&painter, QPointF(0, 0));
}

} // namespace quillmar
