/*
 * Paints a rounded warning strip with an icon, wrapping text, an optional close button and a tap
 * action for the whole strip. Its height depends on its width, so resizeEvent() and sizeHint()
 * work together: a new width makes the layout ask again, and the hint then answers with the height
 * the text needs there.
 */
#include "screens/accounts/notice_banner.h"

#include "theme/theme_scope.h"
#include "widgets/icon_button.h"
#include "widgets/icon_view.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>

namespace quillmar {

namespace {
constexpr qreal radius = 13;
} // namespace

NoticeBanner::NoticeBanner(AppIcon icon, std::function<void()> onDismiss, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_tap(this),
      m_text(new StyledText(QString(), TextStyle{.size = 12, .lineHeight = 1.4, .colour = &AppColors::warning}))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 11, 14, 11);
    row->setSpacing(10);
    row->addWidget(new IconView(icon, 16, &AppColors::warning), 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    // Without a dismiss action there is no close button, and the text takes its space.
    if (onDismiss) {
        m_dismiss = new IconButton(AppIcon::close, QStringLiteral("Dismiss"), std::move(onDismiss),
                                   IconButtonOptions{.height = 20, .iconSize = 14, .colour = &AppColors::warning, .radius = 6});
        row->addWidget(m_dismiss, 0, Qt::AlignTop);
    }
    m_tap.setAction(std::move(onTap));
}

QString NoticeBanner::text() const
{
    return m_text->text();
}

void NoticeBanner::setText(const QString &text)
{
    m_text->setText(text);
    setAccessibleName(text);
}

QSize NoticeBanner::sizeHint() const
{
    // Layouts take a fixed height from the hint, not from the width; so the hint follows the
    // width the banner was last given, and a long text wraps instead of being cut.
    QSize hint = QWidget::sizeHint();
    // With neither attribute set, width() is just Qt's default for a new widget and says nothing
    // about the wrapping.
    if (testAttribute(Qt::WA_Resized) || testAttribute(Qt::WA_WState_ExplicitShowHide))
        hint.setHeight(std::max(hint.height(), heightForWidth(width())));
    return hint;
}

void NoticeBanner::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A change of height alone is the layout's own answer to the hint, so it asks for no new pass.
    if (event->oldSize().width() != event->size().width())
        updateGeometry();
}

void NoticeBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColors &c = AppColorsX::c(this);
    QPainterPath shape;
    // The half-pixel inset centres the one-pixel border on whole pixels, which keeps it sharp and
    // inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(shape, c.warningSoft);
    QColor border = c.warning;
    border.setAlphaF(0.3f);
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);
    m_tap.paint(painter, shape, c.warning);
}

} // namespace quillmar
