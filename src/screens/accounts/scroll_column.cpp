#include "screens/accounts/scroll_column.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace quillmar {

ScrollColumn::ScrollColumn(QWidget *parent) : QWidget(parent)
{
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);

    m_content = new QWidget;
    m_layout = new QVBoxLayout(m_content);
    m_scroll->setWidget(m_content);
    m_content->setAutoFillBackground(false);   // setWidget turns it on

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
}

} // namespace quillmar
