#pragma once

#include <QPoint>
#include <QSize>
#include <QString>

namespace quillmar::host {

// What the start-up asks of the program's one top-level window.
class HostWindow {
public:
    virtual ~HostWindow() = default;

    virtual void SetLaunchedByPush(bool launchedByPush) = 0;
    // Origin and size in logical pixels; shows the window. False when the window cannot be made.
    // The module runs once the window's first frame is up; one that cannot start ends the event
    // loop with 1.
    virtual bool Create(const QString &title, QPoint origin, QSize size) = 0;
    // Closing the window then ends the event loop.
    virtual void SetQuitOnClose(bool quitOnClose) = 0;
};

} // namespace quillmar::host
