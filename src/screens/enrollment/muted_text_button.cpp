/*
 * Paints the button by hand: the tap helper draws its feedback inside a rounded shape, then the
 * label is drawn over it in a colour looked up at each paint.
 */
#include "screens/enrollment/muted_text_button.h"

#include "theme/theme_scope.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quillmar {
namespace {

constexpr int paddingY = 12;
constexpr qreal radius = 12;

} // namespace

MutedTextButton::MutedTextButton(const QString &label, std::function<void()> onPressed, QWidget *parent)
    : QWidget(parent), m_tap(this), m_label(label, TextStyle{.size = 14, .weight = 600, .colour = &AppColors::text3})
{
    m_label.setAlignment(Qt::AlignHCenter);
    m_tap.setAction(std::move(onPressed));
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize MutedTextButton::sizeHint() const
{
    // Rounded up so that a fractional text size isn't clipped: a line box of 19.6 becomes 20, plus
    // 24 of padding makes 44.
    return {int(std::ceil(m_label.naturalWidth())) + 32, int(std::ceil(m_label.lineBoxHeight())) + 2 * paddingY};
}

void MutedTextButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColors &c = AppColorsX::c(this);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    m_tap.paint(painter, shape, c.text3);
    const qreal height = m_label.lineBoxHeight();
    // Centres the line box vertically: with a height of 44 and a box of 20, the text starts at 12.
    m_label.paint(painter, QRectF(0, (this->height() - height) / 2, width(), height),
                  m_label.style().colour.resolve(c));
}

} // namespace quillmar
