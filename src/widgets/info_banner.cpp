#include "widgets/info_banner.h"

#include "theme/theme_scope.h"
#include "widgets/icon_view.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace quillmar {

namespace {

constexpr qreal radius = 13;

} // namespace

InfoBanner::InfoBanner(const QString &text, AppIcon icon, QWidget *parent)
    : QWidget(parent), m_icon(new IconView(icon, 16, &AppColors::accent)),
      m_text(new StyledText(text, TextStyle{.size = 12, .lineHeight = 1.5, .colour = &AppColors::accentText}))
{
    // As high as the content needs, never stretched by a taller column.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 13, 14, 13);
    row->setSpacing(10);
    // The icon sits 1 lower than the top of the text.
    auto *iconColumn = new QVBoxLayout;
    iconColumn->setContentsMargins(0, 1, 0, 0);
    iconColumn->addWidget(m_icon);
    iconColumn->addStretch();
    row->addLayout(iconColumn);
    row->addWidget(m_text, 1, Qt::AlignTop);
}

QString InfoBanner::text() const
{
    return m_text->text();
}

void InfoBanner::setText(const QString &text)
{
    m_text->setText(text);
}

AppIcon InfoBanner::icon() const
{
    return m_icon->icon();
}

QSize InfoBanner::sizeHint() const
{
    // A fixed height is the hint's height, which layouts do not adjust to the width; so the hint
    // follows the width the banner was last laid out at, and the text wraps instead of being cut.
    QSize hint = QWidget::sizeHint();
    if (testAttribute(Qt::WA_Resized) || testAttribute(Qt::WA_WState_ExplicitShowHide))
        hint.setHeight(std::max(hint.height(), heightForWidth(width())));
    return hint;
}

void InfoBanner::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (event->oldSize().width() != event->size().width())
        updateGeometry();
}

void InfoBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColors &c = AppColorsX::c(this);
    const ColorRef accent = &AppColors::accent;
    painter.setPen(QPen(accent.withOpacity(0.20).resolve(c), 1));
    painter.setBrush(accent.withOpacity(0.07).resolve(c));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
}

} // namespace quillmar
