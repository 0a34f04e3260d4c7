/*
 * Passes messages from other threads to the window's Qt event queue, with one mutex ensuring that
 * nothing is posted after close() returns.
 */
#include "window_handle.h"

#include <QCoreApplication>

namespace quillmar::host {

bool WindowHandle::post(std::unique_ptr<QEvent> message)
{
    const std::lock_guard lock(m_mutex);
    if (!m_window)
        return false;
    // Qt's queue owns the event from here and deletes it after delivery.
    QCoreApplication::postEvent(m_window, message.release());
    return true;
}

void WindowHandle::close()
{
    const std::lock_guard lock(m_mutex);
    m_window = nullptr;
}

} // namespace quillmar::host
