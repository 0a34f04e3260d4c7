/*
 * Shows an icon beside wrapping text on a rounded box, all tinted from one colour. The colour is
 * kept as a reference and resolved on each paint, so border and fill use the theme in force at
 * that moment.
 */
#include "screens/codes/code_notice.h"

#include "theme/theme_scope.h"
#include "widgets/icon_view.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QPainter>

namespace quillmar {

CodeNotice::CodeNotice(const QString &text, AppIcon icon, ColorRef colour, QWidget *parent)
    : QWidget(parent), m_colour(colour),
      m_text(new StyledText(text, TextStyle{.size = 12.5, .weight = 500, .lineHeight = 1.45, .colour = colour}))
{
    // The height is fixed for a given width but depends on it: a narrower notice wraps into more
    // lines, and the parent layout must ask for that height.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    row->addWidget(new IconView(icon, 17, colour), 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
}

QString CodeNotice::text() const
{
    return m_text->text();
}

void CodeNotice::setText(const QString &text)
{
    m_text->setText(text);
}

void CodeNotice::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColors &c = AppColorsX::c(this);
    painter.setPen(QPen(m_colour.withOpacity(0.3).resolve(c), 1));
    painter.setBrush(m_colour.withOpacity(0.1).resolve(c));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12.5, 12.5);
}

} // namespace quillmar
