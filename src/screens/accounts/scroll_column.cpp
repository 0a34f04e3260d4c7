/*
 * Nests a content column in a scroll area that fills the widget.
 */
#include "screens/accounts/scroll_column.h"

#include "widgets/thin_scroll_bar.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace quillmar {

ScrollColumn::ScrollColumn(QWidget *parent) : QWidget(parent)
{
    m_scroll = new QScrollArea;
    m_content = new QWidget;
    m_layout = new QVBoxLayout(m_content);
    m_scroll->setWidget(m_content);
    styleScrollArea(*m_scroll);

    // The widget's own layout; layout() on a ScrollColumn hides QWidget::layout() and answers the
    // content's column.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
}

} // namespace quillmar
