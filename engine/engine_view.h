#pragma once

#include <QWidget>

#include <memory>

namespace quillmar::engine {

// The area of the host's window that shows the module's root widget.
class EngineView : public QWidget {
    Q_OBJECT

public:
    explicit EngineView(QWidget *parent = nullptr);

    // Takes the widget over; a later root replaces the earlier one.
    void setRootWidget(std::unique_ptr<QWidget> root);
    QWidget *rootWidget() const { return m_root; }

private:
    QWidget *m_root = nullptr;
};

} // namespace quillmar::engine
