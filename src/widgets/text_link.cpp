/*
 * Joins a TextBlock that measures and draws the label, a TapFeedback that runs the action, and a
 * focus ring placed around the text. Height is the wrapped text plus ring room, and the ring asks
 * textRect() where the text stands.
 */
#include "widgets/text_link.h"

#include "theme/theme_scope.h"

#include <QPainter>

#include <cmath>

namespace quillmar {

TextLink::TextLink(const QString &label, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_tap(this), m_label(label, {.size = 13.5, .weight = 600, .colour = &AppColors::accent})
{
    // Made in the body because it uses m_tap, and its callback m_label, which are built after
    // m_ring.
    m_ring = std::make_unique<OutsideFocusRing>(
        *this, m_tap, [this] { return textRect().adjusted(-ringRoomX, -ringRoomY, ringRoomX, ringRoomY); });
    setAccessibleName(label);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setOnTap(std::move(onTap));
}

TextLink::~TextLink() = default;

void TextLink::setLabel(const QString &label)
{
    m_label.setText(label);
    setAccessibleName(label);
    updateGeometry();
    update();
}

void TextLink::setOnTap(std::function<void()> onTap)
{
    m_tap.setAction(std::move(onTap));
}

void TextLink::setAlignment(Qt::Alignment alignment)
{
    // Alignment changes neither width nor height, so the layout around the link need not be told.
    m_label.setAlignment(alignment);
    update();
}

void TextLink::setTextSize(qreal size)
{
    TextStyle style = m_label.style();
    style.size = size;
    m_label.setStyle(style);
    updateGeometry();
    update();
}

QSize TextLink::sizeHint() const
{
    const qreal width = m_label.naturalWidth();
    // Rounded up, since a widget narrower than its text would wrap: 80.2 becomes 81.
    return {static_cast<int>(std::ceil(width)), heightForWidth(static_cast<int>(std::ceil(width)))};
}

int TextLink::heightForWidth(int width) const
{
    // The same half pixel is added in textRect() and paintEvent(), so all three share line breaks
    // and the cached layout. Two lines of 18 give 36 + 6 = 42.
    return static_cast<int>(std::ceil(m_label.size(width + 0.5).height())) + 2 * ringRoomY;
}

// Where the text stands in the box, by its alignment.
QRect TextLink::textRect() const
{
    const QSizeF text = m_label.size(width() + 0.5);
    // The text may measure up to half a pixel more than the box, which rounding up would push past
    // its edge.
    const int textWidth = qMin(width(), static_cast<int>(std::ceil(text.width())));
    int left = 0;
    if (m_label.alignment() & Qt::AlignHCenter)
        left = (width() - textWidth) / 2;
    else if (m_label.alignment() & Qt::AlignRight)
        left = width() - textWidth;
    return {left, ringRoomY, textWidth, height() - 2 * ringRoomY};
}

void TextLink::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_label.paint(painter, QRectF(rect()).adjusted(0, ringRoomY, 0.5, -ringRoomY),
                  m_label.style().colour.resolve(AppColorsX::c(this)));
}

QWidget *TextLink::focusRing() const
{
    return m_ring->shown();
}

bool TextLink::event(QEvent *event)
{
    // The base class goes first, so the ring follows a state already brought up to date.
    const bool handled = QWidget::event(event);
    if (m_ring)
        m_ring->follow(event->type());
    return handled;
}

} // namespace quillmar
