/*
 * Puts a child widget under a dashed rounded outline. The child fills the box through a layout
 * without margins, while the outline is a sibling kept out of that layout, so resizeEvent has to
 * size it and keep it on top.
 */
#include "widgets/dotted_border_box.h"

#include "theme/theme_scope.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quillmar {

namespace {

constexpr qreal strokeWidth = 1.5;
constexpr qreal dash = 6;
constexpr qreal gap = 5;

// Paints the outline over the child and lets the pointer through.
class DashedOutline : public QWidget {
public:
    DashedOutline(qreal radius, QWidget *parent) : QWidget(parent), m_radius(radius)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(AppColorsX::c(this).borderStrong, strokeWidth);
        // 6 / 1.5 makes dashes of 4 pen widths and 5 / 1.5 gaps of 3.33. The flat cap set next
        // keeps those lengths; a square cap would add 0.75 to both ends of a dash and shrink the
        // gap to 3.5.
        pen.setDashPattern({dash / strokeWidth, gap / strokeWidth});   // in units of the pen width
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        QPainterPath outline;
        // Inset by half the stroke, so that the full line width falls inside the widget and isn't
        // clipped.
        outline.addRoundedRect(QRectF(rect()).adjusted(strokeWidth / 2, strokeWidth / 2, -strokeWidth / 2, -strokeWidth / 2),
                               m_radius, m_radius);
        painter.drawPath(outline);
    }

private:
    qreal m_radius;
};

} // namespace

DottedBorderBox::DottedBorderBox(QWidget *child, qreal radius, QWidget *parent)
    : QWidget(parent), m_child(child), m_outline(new DashedOutline(radius, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_child);
    // The outline was created before the child joined this box, so the child would otherwise be
    // stacked above it.
    m_outline->raise();
}

void DottedBorderBox::resizeEvent(QResizeEvent *event)
{
    m_outline->setGeometry(rect());
    m_outline->raise();
    QWidget::resizeEvent(event);
}

} // namespace quillmar
