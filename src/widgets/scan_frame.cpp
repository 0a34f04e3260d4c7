#include "widgets/scan_frame.h"

#include "theme/theme_scope.h"
#include "widgets/scan_line.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <cmath>
#include <numbers>

namespace quillmar {

namespace {

constexpr qreal strokeWidth = 3;
constexpr qreal edgeInset = 1.5;
constexpr qreal arcRadius = 14;

// Adds the circular arc of `radius` from the path's current point to `to`, the shorter way round
// and clockwise on screen.
void arcToPoint(QPainterPath &path, const QPointF &to, qreal radius)
{
    const QPointF from = path.currentPosition();
    const QPointF middle = (from + to) / 2;
    const QPointF chord = to - from;
    const qreal length = std::hypot(chord.x(), chord.y());
    const qreal half = length / 2;
    const qreal r = qMax(radius, half);
    const qreal toCentre = std::sqrt(r * r - half * half);
    // Clockwise on screen (y down), the centre lies to the right of the direction of travel.
    const QPointF right(-chord.y() / length, chord.x() / length);
    const QPointF centre = middle + right * toCentre;
    const auto angleOf = [&centre](const QPointF &point) {
        return std::atan2(-(point.y() - centre.y()), point.x() - centre.x()) * 180 / std::numbers::pi;
    };
    qreal sweep = angleOf(to) - angleOf(from);
    while (sweep > 0)
        sweep -= 360;
    const QRectF circle(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
    path.arcTo(circle, angleOf(from), sweep);
}

} // namespace

ScanFrame::ScanFrame(qreal side, QWidget *parent) : QWidget(parent), m_scanLine(new ScanLine(0.14, 0.72, 1600, this))
{
    const int extent = static_cast<int>(std::ceil(side));
    setFixedSize(extent, extent);
}

void ScanFrame::resizeEvent(QResizeEvent *event)
{
    m_scanLine->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void ScanFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath topLeft;
    topLeft.moveTo(edgeInset, markSize);
    topLeft.lineTo(edgeInset, arcRadius);
    arcToPoint(topLeft, QPointF(arcRadius, edgeInset), arcRadius);
    topLeft.lineTo(markSize, edgeInset);

    painter.setPen(QPen(AppColorsX::c(this).accent, strokeWidth, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    const qreal w = width();
    const qreal h = height();
    // The other three marks mirror the top-left one.
    for (const QTransform &mirror : {QTransform(), QTransform(-1, 0, 0, 1, w, 0), QTransform(1, 0, 0, -1, 0, h),
                                     QTransform(-1, 0, 0, -1, w, h)})
        painter.drawPath(mirror.map(topLeft));
}

} // namespace quillmar
