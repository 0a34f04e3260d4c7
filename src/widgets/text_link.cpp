#include "widgets/text_link.h"

#include "theme/theme_scope.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quillmar {

namespace {

constexpr int ringGapX = 5;
constexpr int ringGapY = 3;

// The ring around a link, a sibling laid over it; it lets the pointer through.
class LinkFocusRing : public QWidget {
public:
    explicit LinkFocusRing(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        FocusRing::paint(painter, shape, AppColorsX::c(this));
    }
};

} // namespace

TextLink::TextLink(const QString &label, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_tap(this), m_label(label, {.size = 13.5, .weight = 600, .colour = &AppColors::accent})
{
    setAccessibleName(label);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setOnTap(std::move(onTap));
}

TextLink::~TextLink()
{
    delete m_ring;
}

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
    return {static_cast<int>(std::ceil(width)), heightForWidth(static_cast<int>(std::ceil(width)))};
}

int TextLink::heightForWidth(int width) const
{
    return static_cast<int>(std::ceil(m_label.size(width + 0.5).height()));
}

void TextLink::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_label.paint(painter, QRectF(rect()).adjusted(0, 0, 0.5, 0), m_label.style().colour.resolve(AppColorsX::c(this)));
}

QWidget *TextLink::focusRing() const
{
    return m_ring && m_ring->isVisible() ? m_ring.data() : nullptr;
}

bool TextLink::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        placeRing();
        break;
    default:
        break;
    }
    return handled;
}

void TextLink::placeRing()
{
    QWidget *parent = parentWidget();
    if (m_ring && m_ring->parentWidget() != parent)
        delete m_ring;
    if (!m_tap.showsFocus() || !parent || !isVisible()) {
        if (m_ring)
            m_ring->hide();
        return;
    }
    if (!m_ring)
        m_ring = new LinkFocusRing(parent);
    m_ring->setGeometry(geometry().adjusted(-ringGapX, -ringGapY, ringGapX, ringGapY));
    m_ring->raise();
    m_ring->show();
}

} // namespace quillmar
