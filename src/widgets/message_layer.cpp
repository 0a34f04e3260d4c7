/*
 * Keeps one adopted content widget stretched over the whole layer, and finds the layer for a given
 * widget by walking up its parents before searching down from its window.
 */
#include "widgets/message_layer.h"

namespace quillmar {

MessageLayer::MessageLayer(QWidget *content, QWidget *parent) : QWidget(parent), m_content(content)
{
    setObjectName(QStringLiteral("MessageLayer"));
    m_content->setParent(this);
}

MessageLayer *MessageLayer::of(const QWidget *context)
{
    for (auto widget = context; widget; widget = widget->parentWidget()) {
        if (auto *layer = qobject_cast<MessageLayer *>(const_cast<QWidget *>(widget)))
            return layer;
    }
    return context ? context->window()->findChild<MessageLayer *>() : nullptr;
}

void MessageLayer::resizeEvent(QResizeEvent *event)
{
    // Null once the content has been deleted.
    if (m_content)
        m_content->setGeometry(rect());
    QWidget::resizeEvent(event);
}

} // namespace quillmar
