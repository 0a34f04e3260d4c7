/*
 * Paints a rounded, bordered surface behind one child held in a padded layout, and passes the tap
 * action to the tap feedback. With clipping on, the card watches the child and cuts it to the
 * rounded shape each time it moves or resizes.
 */
#include "widgets/q_card.h"

#include "theme/theme_scope.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quillmar {

QCard::QCard(QWidget *child, QCardOptions options, QWidget *parent)
    : QWidget(parent), m_child(child), m_options(std::move(options)), m_tap(this)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(m_options.padding);
    layout->addWidget(m_child);
    if (m_options.clip)
        m_child->installEventFilter(this);
    // Moves the action out of the options, so from here on it is held by m_tap and not by
    // m_options.
    setOnTap(std::move(m_options.onTap));
}

void QCard::setOnTap(std::function<void()> onTap)
{
    m_tap.setAction(std::move(onTap));
}

void QCard::setBorderColor(std::optional<ColorRef> colour)
{
    m_options.borderColor = std::move(colour);
    update();
}

bool QCard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_child && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        clipChild();
    return QWidget::eventFilter(watched, event);
}

void QCard::clipChild()
{
    QPainterPath shape;
    // The mask is in the child's coordinates: for a child at (12, 8) the card's shape starts at
    // (-12, -8).
    shape.addRoundedRect(QRectF(rect()).translated(-m_child->pos()), m_options.radius, m_options.radius);
    m_child->setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void QCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColors &c = AppColorsX::c(this);
    const qreal radius = m_options.radius;
    QPainterPath shape;
    shape.addRoundedRect(rect(), radius, radius);
    painter.fillPath(shape, c.card);
    const QColor border = m_options.borderColor ? m_options.borderColor->resolve(c) : c.border;
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    // Square corners stay at radius 0 rather than going to -0.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), qMax(0.0, radius - 0.5), qMax(0.0, radius - 0.5));
    m_tap.paint(painter, shape, c.text1);   // over the border, so that the focus ring is whole
}

} // namespace quillmar
