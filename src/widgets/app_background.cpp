/*
 * Paints the backdrop and places a single child in a centred column over it. There is no layout:
 * size questions are passed on to the child, and place() sets its geometry on each resize and
 * whenever the child asks for a new layout.
 */
#include "widgets/app_background.h"

#include "theme/theme_scope.h"

#include <QEvent>
#include <QPainter>
#include <QRadialGradient>

namespace quillmar {

namespace {

int insetFor(int width)
{
    // A width of 800 gives (800 - 560) / 2 = 120 on each side; 400 would give -80, which becomes
    // 0.
    return qMax(0, (width - AppBackground::contentLimit) / 2);
}

} // namespace

AppBackground::AppBackground(QWidget *child, QWidget *parent) : QWidget(parent), m_child(child)
{
    m_child->setParent(this);
}

QSize AppBackground::sizeHint() const
{
    return m_child->sizeHint();
}

QSize AppBackground::minimumSizeHint() const
{
    return m_child->minimumSizeHint();
}

bool AppBackground::hasHeightForWidth() const
{
    return m_child->hasHeightForWidth();
}

int AppBackground::heightForWidth(int width) const
{
    // The child is asked about the width it will really get: 560 for 800.
    return m_child->heightForWidth(width - 2 * insetFor(width));
}

bool AppBackground::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        // Tells the parent's layout that the hints, which are the child's, may have changed.
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

void AppBackground::resizeEvent(QResizeEvent *event)
{
    place();
    QWidget::resizeEvent(event);
}

void AppBackground::place()
{
    const int inset = insetFor(width());
    m_child->setGeometry(inset, 0, width() - 2 * inset, height());
}

void AppBackground::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const AppColors &c = AppColorsX::c(this);
    const QRectF area = rect();
    painter.fillRect(area, c.bg);

    // Centre (-0.6, -1.1) in alignment units; the radius is 1.5 times the shorter side.
    const QPointF centre(area.center().x() - 0.6 * area.width() / 2, area.center().y() - 1.1 * area.height() / 2);
    // In an area of 1000 by 800 the centre is (200, -40), above the top edge, and the radius 1200;
    // the glow has faded out at 0.62 of that, 744 pixels away.
    QRadialGradient glow(centre, 1.5 * qMin(area.width(), area.height()));
    glow.setColorAt(0, ColorRef(&AppColors::accentDeep).withOpacity(c.isDark() ? 0.14 : 0.07).resolve(c));
    glow.setColorAt(0.62, Qt::transparent);
    painter.fillRect(area, glow);
}

} // namespace quillmar
