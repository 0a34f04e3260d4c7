/*
 * Stacks the root widget in a layout without margins, so that it fills the view.
 */
#include "engine_view.h"

#include <QVBoxLayout>

namespace quillmar::engine {

EngineView::EngineView(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void EngineView::setRootWidget(std::unique_ptr<QWidget> root)
{
    // Deleting the old root also takes it out of the layout; on the first call it is null.
    delete m_root;
    m_root = root.release();
    layout()->addWidget(m_root);
}

} // namespace quillmar::engine
