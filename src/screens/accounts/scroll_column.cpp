#include "screens/accounts/scroll_column.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace quillmar {

ScrollColumn::ScrollColumn(QWidget *parent) : QWidget(parent)
{
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // A slim bar that reads on both themes, instead of the platform's wide one.
    m_scroll->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { width: 8px; background: transparent; margin: 2px; }"
        "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 0.45); border-radius: 2px; min-height: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"));

    m_content = new QWidget;
    m_layout = new QVBoxLayout(m_content);
    m_scroll->setWidget(m_content);
    m_content->setAutoFillBackground(false);   // setWidget turns it on

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
}

} // namespace quillmar
