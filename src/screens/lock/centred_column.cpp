#include "screens/lock/centred_column.h"

#include <QHBoxLayout>
#include <QWidget>

namespace quillmar {

namespace {

constexpr int contentWidth = 420;

} // namespace

QWidget *centredColumn(QWidget *content)
{
    // Stretches on both sides rather than an aligned item: a layout sizes an aligned item by its
    // size hint, not by the room there is.
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    content->setMaximumWidth(contentWidth);
    layout->addWidget(content, 100);
    layout->addStretch(1);
    return row;
}

} // namespace quillmar
