#pragma once

#include "app_lifecycle.h"

#include <QWindow>

#include <optional>

namespace quillmar::platform {

// The lifecycle rule. A hidden or minimised window is in the background, whatever has the
// focus. A shown window is in the foreground while the application is active, and only
// inactive when the focus went elsewhere: focus moving between the program's own windows
// keeps the application active, and a focus loss is not leaving.
class LifecycleStateMachine {
public:
    LifecycleStateMachine(QWindow::Visibility visibility, Qt::ApplicationState applicationState);

    // Each answers the new state when the event changed it.
    std::optional<AppLifecycleState> visibilityChanged(QWindow::Visibility visibility);
    std::optional<AppLifecycleState> applicationStateChanged(Qt::ApplicationState applicationState);
    std::optional<AppLifecycleState> windowDestroyed();

    AppLifecycleState state() const { return m_state; }

private:
    std::optional<AppLifecycleState> settle();

    QWindow::Visibility m_visibility;
    Qt::ApplicationState m_applicationState;
    bool m_destroyed = false;
    AppLifecycleState m_state;
};

// The lifecycle of the program's top-level window; needs a QGuiApplication.
class WindowLifecycle final : public AppLifecycle {
    Q_OBJECT

public:
    explicit WindowLifecycle(QWindow *window);

    AppLifecycleState state() const override;

private:
    void apply(std::optional<AppLifecycleState> changed);

    LifecycleStateMachine m_machine;
};

} // namespace quillmar::platform
