#pragma once

#include <QObject>

namespace quillmar::platform {

enum class AppLifecycleState {
    detached,  // no window: it is gone
    resumed,   // the window is shown and the program has the focus: the foreground
    inactive,  // the window is shown but another program has the focus: still not left
    hidden,    // the window is hidden or minimised: the background
};

// The program's lifecycle as its window goes to the background and back.
class AppLifecycle : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual AppLifecycleState state() const = 0;

signals:
    // Only on a change, with the new state.
    void stateChanged(quillmar::platform::AppLifecycleState state);
};

} // namespace quillmar::platform
