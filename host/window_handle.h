#pragma once

#include <QEvent>
#include <QObject>

#include <memory>
#include <mutex>

namespace quillmar::host {

// What other threads hold in place of the window: they post private messages through it.
// Posting is thread-safe and fails once the window has closed the handle; a message that
// cannot be posted is freed at once.
class WindowHandle {
public:
    explicit WindowHandle(QObject &window) : m_window(&window) {}
    WindowHandle(const WindowHandle &) = delete;
    WindowHandle &operator=(const WindowHandle &) = delete;

    bool post(std::unique_ptr<QEvent> message);
    // Called by the window on the UI thread before it goes; later posts fail.
    void close();

private:
    std::mutex m_mutex;
    QObject *m_window;
};

} // namespace quillmar::host
