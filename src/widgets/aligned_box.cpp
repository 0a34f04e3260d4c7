/*
 * Wraps a widget in a new box that becomes its parent; the box itself has no parent yet.
 */
#include "widgets/aligned_box.h"

#include <QHBoxLayout>
#include <QWidget>

namespace quillmar {

QWidget *alignedBox(QWidget *inner, Qt::Alignment alignment)
{
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(inner, 0, alignment);
    return box;
}

} // namespace quillmar
