/*
 * Lays out a label and either a value text or a caller's trailing widget in one horizontal row,
 * with an optional line painted along the bottom. The choice is made once in the constructor: with
 * a trailing widget m_value stays null, so value() returns an empty string and setValue does
 * nothing. The layout makes the row the parent of the widgets added to it.
 */
#include "widgets/detail_row.h"

#include "theme/theme_scope.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QPainter>

namespace quillmar {

DetailRow::DetailRow(const QString &label, DetailRowOptions options, QWidget *parent)
    : QWidget(parent), m_label(new StyledText(label, TextStyle{.size = 13, .colour = &AppColors::text3})), m_divider(options.divider)
{
    // As high as the content needs, never stretched by a taller column.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Lets the row grow taller when a narrow width wraps the value.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 11, 0, 11);
    row->setSpacing(12);
    // The label keeps its width; the value wraps when the two don't fit.
    m_label->setMinimumWidth(m_label->sizeHint().width());
    m_label->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    if (options.trailing) {
        // The stretch takes the spare width and pushes the trailing widget to the end.
        row->addStretch(1);
        row->addWidget(options.trailing, 0, Qt::AlignVCenter);
    } else {
        m_value = new StyledText(options.value, TextStyle{.size = 13, .weight = 500, .colour = &AppColors::text1});
        m_value->setAlignment(Qt::AlignRight);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        m_value->setSizePolicy(policy);
        // Stretch 1 against the label's 0 hands the value all the remaining width, within which it
        // is aligned right.
        row->addWidget(m_value, 1, Qt::AlignVCenter);
    }
}

QString DetailRow::label() const
{
    return m_label->text();
}

QString DetailRow::value() const
{
    return m_value ? m_value->text() : QString();
}

void DetailRow::setValue(const QString &value)
{
    if (m_value)
        m_value->setText(value);
}

void DetailRow::paintEvent(QPaintEvent *)
{
    if (!m_divider)
        return;
    QPainter painter(this);
    // The last pixel row lies inside the 11-pixel bottom margin, so the line stays clear of the
    // content.
    painter.fillRect(QRect(0, height() - 1, width(), 1), AppColorsX::c(this).divider);
}

} // namespace quillmar
