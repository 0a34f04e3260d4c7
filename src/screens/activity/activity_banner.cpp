/*
 * Shows a cloud icon, a text and a "Retry" link in a row on a tinted, rounded box. The link is a
 * small widget of its own that paints its label and passes taps to the callback given to the
 * banner. The banner paints only the box behind its children, and the text can be replaced at any
 * time through setText().
 */
#include "screens/activity/activity_banner.h"

#include "theme/theme_scope.h"
#include "widgets/icon_view.h"
#include "widgets/styled_text.h"
#include "widgets/tap_feedback.h"
#include "widgets/text_block.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quillmar {

namespace {

// "Retry" in bold, in the banner's colour.
class RetryLink : public QWidget {
public:
    explicit RetryLink(std::function<void()> onTap)
        : m_tap(this), m_label(QStringLiteral("Retry"), TextStyle{.size = 13, .weight = 700, .colour = &AppColors::warning})
    {
        setAccessibleName(QStringLiteral("Retry"));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_tap.setAction(std::move(onTap));
    }

    // The label rounded up to whole pixels, plus 6 px at each side and 4 px above and below: a
    // label 33.2 wide gives 34 + 12 = 46. The fixed size policy holds the link to this size.
    QSize sizeHint() const override
    {
        return {static_cast<int>(std::ceil(m_label.naturalWidth())) + 12, static_cast<int>(std::ceil(m_label.lineBoxHeight())) + 8};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppColors &c = AppColorsX::c(this);
        QPainterPath shape;
        shape.addRoundedRect(rect(), 8, 8);
        // Painted before the label, so that the tap feedback lies beneath the text.
        m_tap.paint(painter, shape, c.warning);
        const QSizeF size = m_label.size(width());
        // Centres the label in whatever size the widget has.
        m_label.paint(painter, QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), c.warning);
    }

private:
    TapFeedback m_tap;
    TextBlock m_label;
};

} // namespace

ActivityBanner::ActivityBanner(std::function<void()> onRetry, QWidget *parent)
    : QWidget(parent),
      m_text(new StyledText(QString(), TextStyle{.size = 12.5, .lineHeight = 1.4, .colour = &AppColors::warning}))
{
    // The height is to be worked out from the width the banner gets, then kept fixed, so a
    // surrounding layout does not stretch it.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto *retry = new RetryLink(std::move(onRetry));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 11, 14, 11);
    row->setSpacing(10);
    // The icon stays at the top when the text grows taller, while the link is centred against the
    // whole height.
    row->addWidget(new IconView(AppIcon::cloudOff, 16, &AppColors::warning), 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    row->addWidget(retry, 0, Qt::AlignVCenter);
}

QString ActivityBanner::text() const
{
    return m_text->text();
}

void ActivityBanner::setText(const QString &text)
{
    m_text->setText(text);
}

void ActivityBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColors &c = AppColorsX::c(this);
    // The border is the warning colour at 30% opacity, resolved against the current theme on each
    // paint.
    painter.setPen(QPen(ColorRef(&AppColors::warning).withOpacity(0.3).resolve(c), 1));
    painter.setBrush(c.warningSoft);
    // Inset by half a pixel so that the 1 px border lies fully inside the widget and on whole
    // pixels.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 13, 13);
}

} // namespace quillmar
