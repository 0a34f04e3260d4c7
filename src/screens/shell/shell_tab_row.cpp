/*
 * Paints one side bar row and runs its own tooltip timer. Entering the row starts the timer, while
 * leaving, pressing or hiding stops it and takes down a tooltip already shown. Selection is set
 * from outside and changes only the look; a tap just runs the callback.
 */
#include "screens/shell/shell_tab_row.h"

#include "theme/theme_scope.h"
#include "widgets/timer_source.h"

#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <chrono>

namespace quillmar {

namespace {

constexpr int paddingX = 12;
constexpr int iconSize = 20;
constexpr int iconGap = 12;
constexpr qreal radius = 10;

TextStyle labelStyle(bool selected)
{
    return TextStyle{.size = 13.5, .weight = selected ? 600 : 500};
}

} // namespace

// The label is built from m_look, not from the moved-from parameter, which relies on m_look being
// declared before m_label.
ShellTabRow::ShellTabRow(Look look, TimerSource &timers, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_look(std::move(look)), m_tap(this), m_label(m_look.label, labelStyle(false)),
      m_tooltipTimer(timers.create())
{
    setAccessibleName(m_look.label);
    setAccessibleDescription(m_look.tooltip);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_tap.setAction(std::move(onTap));
    // A click takes the focus too, so that the focus ring never stays on a row left behind.
    setFocusPolicy(Qt::StrongFocus);
    connect(m_tooltipTimer.get(), &SourcedTimer::timeout, this, &ShellTabRow::showTooltip);
}

ShellTabRow::~ShellTabRow() = default;

void ShellTabRow::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    // The selected weight is heavier and changes the text's width, so the label gets a new style
    // and not just another colour.
    m_label.setStyle(labelStyle(selected));
    update();
}

QSize ShellTabRow::sizeHint() const
{
    // The cast drops the fraction and the added 1 makes up for it: a label 41.6 wide gives 24 + 20
    // + 12 + 41 + 1 = 98.
    return {paddingX * 2 + iconSize + iconGap + int(m_label.naturalWidth()) + 1, rowHeight};
}

bool ShellTabRow::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter:
        m_tooltipTimer->start(std::chrono::milliseconds(tooltipDelayMs), false);
        break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
        m_tooltipTimer->stop();
        // The tooltip is shared by the whole application, so it is hidden only while it shows this
        // row's text.
        if (QToolTip::isVisible() && QToolTip::text() == m_look.tooltip)
            QToolTip::hideText();
        break;
    case QEvent::ToolTip:
        return true;   // shown by our own timer, not after the style's delay
    default:
        break;
    }
    return QWidget::event(event);
}

void ShellTabRow::showTooltip()
{
    // Checked again when the timer fires, so no tooltip appears for a row that the pointer has
    // left or that is hidden.
    if (underMouse() && isVisible())
        QToolTip::showText(mapToGlobal(QPoint(width() / 2, height())), m_look.tooltip, this);
}

void ShellTabRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColors &c = AppColorsX::c(this);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    if (m_selected)
        painter.fillPath(shape, c.accentSoft);
    // Painted over the selection fill but under the icon and label, which stay on top.
    m_tap.paint(painter, shape, c.text1);

    const QRectF icon(paddingX, (height() - iconSize) / 2.0, iconSize, iconSize);
    paintAppIcon(painter, m_selected ? m_look.selectedIcon : m_look.icon, icon, m_selected ? c.accent : c.text2);
    const qreal textLeft = icon.right() + iconGap;
    // The label gets what is left after the icon and both paddings: in a row 147 wide it starts at
    // 44 and has 147 - 44 - 12 = 91.
    const QSizeF size = m_label.size(width() - textLeft - paddingX);
    m_label.paint(painter, QRectF(QPointF(textLeft, (height() - size.height()) / 2), size),
                  m_selected ? c.text1 : c.text2);
}

} // namespace quillmar
