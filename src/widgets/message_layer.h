#pragma once

#include <QPointer>
#include <QWidget>

namespace quillmar {

// Shows its content and, over it, the window's transient messages (`SnackBar`): the one place
// they are drawn, so that they take the theme of the views around them and lie beneath
// whatever covers this layer (the lock).
class MessageLayer : public QWidget {
    Q_OBJECT

public:
    // `content` is taken over and fills the layer.
    explicit MessageLayer(QWidget *content, QWidget *parent = nullptr);

    // The layer that shows messages for `context`: the nearest at or above it, else the one in
    // its window; null when the window has none.
    static MessageLayer *of(const QWidget *context);

    QWidget *content() const { return m_content; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QWidget> m_content;
};

} // namespace quillmar
