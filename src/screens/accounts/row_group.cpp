/*
 * Stacks rows without gaps and paints the card and its two lines behind them.
 */
#include "screens/accounts/row_group.h"

#include "theme/theme_scope.h"

#include <QPainter>
#include <QVBoxLayout>

namespace quillmar {

RowGroup::RowGroup(QWidget *parent) : QWidget(parent)
{
    m_rows = new QVBoxLayout(this);
    // One pixel is kept free above and below, since rows are drawn over their parent and would
    // otherwise cover the lines.
    m_rows->setContentsMargins(0, 1, 0, 1);
    m_rows->setSpacing(0);
}

void RowGroup::add(QWidget *row)
{
    m_rows->addWidget(row);
}

void RowGroup::paintEvent(QPaintEvent *)
{
    const AppColors &colors = AppColorsX::c(this);
    QPainter painter(this);
    painter.fillRect(rect(), colors.card);
    painter.fillRect(QRect(0, 0, width(), 1), colors.border);
    painter.fillRect(QRect(0, height() - 1, width(), 1), colors.border);
}

} // namespace quillmar
