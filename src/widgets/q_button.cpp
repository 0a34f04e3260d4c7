/*
 * Draws a button whose look, size and shadow follow from its options and from whether it has an
 * action. Options pass through applyOptions(), which sets the label style and size policy and adds
 * or drops the shadow effect. The action goes to the tap feedback, and its presence sets the
 * opacity of both the painting and the shadow. The size hints and the painting share padding(),
 * iconExtent() and the label's measurement, so they have to change together.
 */
#include "widgets/q_button.h"

#include "theme/theme_scope.h"
#include "widgets/shadow_effect.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quillmar {

namespace {

constexpr qreal iconSize = 18;
constexpr qreal iconGap = 9;

// The small allowance keeps floating-point noise from adding a pixel: 48.0000001 stays 48, while
// 48.2 becomes 49.
int up(qreal value)
{
    return static_cast<int>(std::ceil(value - 1e-6));
}

} // namespace

QButton::QButton(const QString &label, std::function<void()> onPressed, QButtonOptions options, QWidget *parent)
    : QWidget(parent), m_tap(this), m_label(label), m_options(options)
{
    m_label.setAlignment(Qt::AlignHCenter);
    setAccessibleName(label);
    // Comes before setOnPressed(), which then corrects the opacity of a shadow made here: until an
    // action is set the button counts as disabled.
    applyOptions();
    setOnPressed(std::move(onPressed));
}

void QButton::setLabel(const QString &label)
{
    m_label.setText(label);
    setAccessibleName(label);
    updateGeometry();
    update();
}

void QButton::setOnPressed(std::function<void()> onPressed)
{
    m_tap.setAction(std::move(onPressed));
    // Gaining or losing the action switches the opacity between 0.45 and 1, and the shadow effect
    // has to be told.
    updateShadow();
    update();
}

void QButton::setOptions(const QButtonOptions &options)
{
    m_options = options;
    applyOptions();
}

void QButton::applyOptions()
{
    m_label.setStyle({.size = m_options.compact ? 13.5 : 15.0, .weight = 600, .lineHeight = 1.2});
    // Not expanded: never wider than the content, even in a layout that offers more.
    QSizePolicy policy(m_options.expand ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (m_options.variant == QButtonVariant::primary && !m_shadow) {
        m_shadow = new ShadowEffect(cornerRadius, this);
        setGraphicsEffect(m_shadow);
    } else if (m_options.variant != QButtonVariant::primary && m_shadow) {
        setGraphicsEffect(nullptr);   // deletes the effect
        m_shadow = nullptr;
    }
    updateShadow();
    updateGeometry();
    update();
}

void QButton::updateShadow()
{
    // Without a theme scope there are no colours to resolve yet; changeEvent() tries again when
    // the button gets another parent or palette.
    if (!m_shadow || !ThemeScope::of(this))
        return;
    const AppColors &c = AppColorsX::c(this);
    const QColor colour = ColorRef(&AppColors::accentDeep).withOpacity(c.isDark() ? 0.55 : 0.30).resolve(c);
    m_shadow->setShadow({.colour = colour, .blurRadius = 30, .spread = -10, .offset = {0, 12}});
    m_shadow->setShadowOpacity(opacity());
}

void QButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        updateShadow();
    QWidget::changeEvent(event);
}

QMarginsF QButton::padding() const
{
    const qreal vertical = m_options.compact ? 13 : 16;
    const qreal horizontal = m_options.expand ? 16 : 24;
    return {horizontal, vertical, horizontal, vertical};
}

qreal QButton::iconExtent() const
{
    return m_options.icon ? iconSize + iconGap : 0;
}

QSize QButton::sizeHint() const
{
    const QMarginsF pad = padding();
    const int width = up(pad.left() + iconExtent() + m_label.naturalWidth() + pad.right());
    return {width, heightForWidth(width)};
}

QSize QButton::minimumSizeHint() const
{
    const QMarginsF pad = padding();
    const int width = up(pad.left() + iconExtent() + m_label.minimumWidth() + pad.right());
    return {width, heightForWidth(width)};
}

int QButton::heightForWidth(int width) const
{
    const QMarginsF pad = padding();
    const qreal labelWidth = qMax(1.0, width - pad.left() - pad.right() - iconExtent());
    // A compact label 16.2 high gives 13 + 16.2 + 13 = 42.2, so 43 after rounding; with an icon
    // the content is 18 high and the result 44.
    const qreal content = qMax(m_label.size(labelWidth + 0.5).height(), m_options.icon ? iconSize : 0.0);
    return up(pad.top() + content + pad.bottom());
}

QButton::Look QButton::look() const
{
    const AppColors &c = AppColorsX::c(this);
    const QColor none(Qt::transparent);
    switch (m_options.variant) {
    case QButtonVariant::primary:
        // The gradient spans the current rectangle, so the look is worked out anew at each paint
        // and not kept.
        return {Qt::white, c.accentGradient().within(rect()), none};
    case QButtonVariant::secondary:
        return {c.text1, c.isDark() ? c.raised : QColor::fromRgba(0xFFEDEFF5), c.border};
    case QButtonVariant::danger:
        return {c.danger, c.dangerSoft, ColorRef(&AppColors::danger).withOpacity(0.4).resolve(c)};
    case QButtonVariant::dangerSolid:
        return {Qt::white, c.danger, none};
    case QButtonVariant::ghost:
        return {c.accent, none, none};
    case QButtonVariant::dangerGhost:
        return {c.danger, none, none};
    case QButtonVariant::outlined:
        return {c.text1, none, c.borderStrong};
    }
    // Each variant returns above; a new one needs its own case, as reaching this point is
    // undefined behaviour.
    Q_UNREACHABLE();
}

void QButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity());
    const Look style = look();

    const QRectF bounds = rect();
    QPainterPath shape;
    shape.addRoundedRect(bounds, cornerRadius, cornerRadius);
    painter.fillPath(shape, style.fill);
    if (style.border.alpha() > 0) {
        painter.setPen(QPen(style.border, 1));
        painter.setBrush(Qt::NoBrush);
        // Half a pixel inside the edge, so that the 1 pixel pen is not cut off by the widget's
        // bounds.
        painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
    }
    m_tap.paint(painter, shape, style.foreground,
                m_options.variant == QButtonVariant::primary ? FocusRing::Fill::accent : FocusRing::Fill::plain);

    // The icon and the label form one row, centred; the label wraps inside what is left.
    const QRectF content = bounds.marginsRemoved(padding());
    const qreal labelWidth = qMax(1.0, content.width() - iconExtent());
    const QSizeF labelSize = m_label.size(labelWidth + 0.5);
    const qreal rowWidth = iconExtent() + labelSize.width();
    // In an expanding button 200 wide, 168 remain inside the padding; an 18 icon, its 9 gap and a
    // 73 label make a row of 100, which starts at 16 + 34 = 50, with the label at 77.
    qreal x = content.left() + (content.width() - rowWidth) / 2;
    if (m_options.icon) {
        paintAppIcon(painter, *m_options.icon, QRectF(x, content.center().y() - iconSize / 2, iconSize, iconSize), style.foreground);
        x += iconExtent();
    }
    const QRectF labelRect(x, content.center().y() - labelSize.height() / 2, labelSize.width(), labelSize.height());
    m_label.paint(painter, labelRect, style.foreground);
}

} // namespace quillmar
