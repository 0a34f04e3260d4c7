/*
 * Draws a centred, wrapping sentence with one stretch of it in bold and in the text1 colour. The
 * three parts are joined into one string, so lines break as in running text. Measuring and
 * painting both go through layOut(), which keeps the reported height in line with what is drawn.
 */
#include "screens/codes/emphasis_text.h"

#include "theme/theme_scope.h"

#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace quillmar {

EmphasisText::EmphasisText(const QString &before, const QString &emphasised, const QString &after,
                           const TextStyle &style, QWidget *parent)
    : QWidget(parent), m_text(before + emphasised + after), m_emphasisStart(int(before.size())),
      m_emphasisLength(int(emphasised.size())), m_style(style)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(m_text);
}

qreal EmphasisText::layOut(QTextLayout &layout, qreal width, const AppColors &colors) const
{
    layout.setText(m_text);
    layout.setFont(m_style.font());
    QTextCharFormat bold;
    bold.setFontWeight(700);
    bold.setForeground(colors.text1);
    layout.setFormats({QTextLayout::FormatRange{m_emphasisStart, m_emphasisLength, bold}});
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // Each line gets a box of this height and is centred in it. Size 10 without a set line height
    // gives 13 per line, so three lines return 39.
    const qreal lineHeight = m_style.size * m_style.lineHeight.value_or(1.3);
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
    return {320, heightForWidth(320)};
}

int EmphasisText::heightForWidth(int width) const
{
    QTextLayout layout;
    return static_cast<int>(std::ceil(layOut(layout, width, AppColorsX::c(this))));
}

void EmphasisText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const AppColors &c = AppColorsX::c(this);
    // The pen colours the text outside the emphasised range, which brings its own foreground.
    painter.setPen(m_style.colour.resolve(c));
    QTextLayout layout;
    layOut(layout, width(), c);
    layout.draw(&painter, QPointF(0, 0));
}

} // namespace quillmar
