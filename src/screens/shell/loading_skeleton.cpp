/*
 * Stacks shimmering blocks in a fixed column: one tall, one short and narrow, then three equal
 * rows.
 */
#include "screens/shell/loading_skeleton.h"

#include "widgets/shimmer_box.h"

#include <QVBoxLayout>

namespace quillmar {

LoadingSkeleton::LoadingSkeleton(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 24);
    column->setSpacing(0);
    column->addWidget(new ShimmerBox(std::nullopt, 132, 22));
    column->addSpacing(26);
    column->addWidget(new ShimmerBox(100, 16, 6), 0, Qt::AlignLeft);
    column->addSpacing(14);
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            column->addSpacing(10);
        column->addWidget(new ShimmerBox(std::nullopt, 66, 16));
    }
    // Takes up the spare height, so the blocks stay together at the top in a tall window.
    column->addStretch();
}

} // namespace quillmar
