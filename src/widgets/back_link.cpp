/*
 * A tappable "back" label with a chevron that asks the nearest navigator to pop. Its size comes
 * from the same constants and text measure that painting uses, so a change to one of sizeHint()
 * and paintEvent() needs the other.
 */
#include "widgets/back_link.h"

#include "theme/app_icon.h"
#include "theme/theme_scope.h"
#include "widgets/navigator.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quillmar {

namespace {

constexpr qreal chevronSize = 15;
constexpr qreal gap = 5;
constexpr qreal paddingX = 4;
constexpr qreal paddingY = 6;
constexpr qreal rippleRadius = 8;

} // namespace

BackLink::BackLink(const QString &label, QWidget *parent)
    : QWidget(parent), m_tap(this), m_label(label, {.size = 14, .weight = 600, .colour = &AppColors::accent})
{
    setAccessibleName(label);
    // The hint is the exact size: a layout neither stretches nor squeezes the link.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_tap.setAction([this] {
        // Looked up at the tap, not in the constructor, when the link may not be in a navigator
        // yet. Without one the tap does nothing.
        if (Navigator *navigator = Navigator::of(this))
            navigator->maybePop();
    });
}

QSize BackLink::sizeHint() const
{
    const QSizeF text = m_label.size(m_label.naturalWidth() + 1);
    // The fixed part is 2 * 4 + 15 + 5 = 28, so a text 40.3 wide gives 68.3, rounded up to 69;
    // rounding down would cut it.
    return {static_cast<int>(std::ceil(2 * paddingX + chevronSize + gap + m_label.naturalWidth())),
            static_cast<int>(std::ceil(2 * paddingY + qMax(chevronSize, text.height())))};
}

void BackLink::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = AppColorsX::c(this).accent;
    QPainterPath shape;
    shape.addRoundedRect(rect(), rippleRadius, rippleRadius);
    // Painted before the chevron and the label, so that both stay on top of it.
    m_tap.paint(painter, shape, accent);

    const qreal middle = height() / 2.0;
    paintAppIcon(painter, AppIcon::chevronLeft, QRectF(paddingX, middle - chevronSize / 2, chevronSize, chevronSize), accent);
    const QSizeF text = m_label.size(m_label.naturalWidth() + 1);
    m_label.paint(painter, QRectF(QPointF(paddingX + chevronSize + gap, middle - text.height() / 2), text), accent);
}

} // namespace quillmar
