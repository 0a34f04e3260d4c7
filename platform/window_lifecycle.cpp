/*
 * Turns window visibility and application focus into one lifecycle state and announces it only
 * when it changes. WindowLifecycle passes Qt's signals to LifecycleStateMachine, which keeps the
 * newest value of each input and recomputes the state from all of them. apply() then emits
 * whatever came back.
 */
#include "window_lifecycle.h"

#include <QGuiApplication>

namespace quillmar::platform {

namespace {

AppLifecycleState stateFor(QWindow::Visibility visibility, Qt::ApplicationState applicationState)
{
    // Visibility is tested first: a minimised window of an active application is hidden, not
    // resumed.
    if (visibility == QWindow::Hidden || visibility == QWindow::Minimized)
        return AppLifecycleState::hidden;
    switch (applicationState) {
    case Qt::ApplicationActive:
        return AppLifecycleState::resumed;
    case Qt::ApplicationInactive:
        return AppLifecycleState::inactive;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        break;
    }
    return AppLifecycleState::hidden;
}

} // namespace

LifecycleStateMachine::LifecycleStateMachine(QWindow::Visibility visibility, Qt::ApplicationState applicationState)
    : m_visibility(visibility), m_applicationState(applicationState), m_state(stateFor(visibility, applicationState))
{
}

std::optional<AppLifecycleState> LifecycleStateMachine::visibilityChanged(QWindow::Visibility visibility)
{
    m_visibility = visibility;
    return settle();
}

std::optional<AppLifecycleState> LifecycleStateMachine::applicationStateChanged(Qt::ApplicationState applicationState)
{
    m_applicationState = applicationState;
    return settle();
}

std::optional<AppLifecycleState> LifecycleStateMachine::windowDestroyed()
{
    m_destroyed = true;
    return settle();
}

std::optional<AppLifecycleState> LifecycleStateMachine::settle()
{
    // A destroyed window stays detached whatever arrives after it.
    const AppLifecycleState next = m_destroyed ? AppLifecycleState::detached : stateFor(m_visibility, m_applicationState);
    // Minimising answers hidden once; when the application then turns inactive, hidden is computed
    // again and nothing is answered.
    if (next == m_state)
        return std::nullopt;
    m_state = next;
    return next;
}

// The window must not be null, since its current visibility seeds the machine; no signal is
// emitted for that first state.
WindowLifecycle::WindowLifecycle(QWindow *window)
    : m_machine(window->visibility(), QGuiApplication::applicationState())
{
    connect(window, &QWindow::visibilityChanged, this,
            [this](QWindow::Visibility visibility) { apply(m_machine.visibilityChanged(visibility)); });
    // The signal comes from the QObject destructor, when the QWindow part is already gone, so the
    // handler does not touch the window.
    connect(window, &QObject::destroyed, this, [this] { apply(m_machine.windowDestroyed()); });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState applicationState) { apply(m_machine.applicationStateChanged(applicationState)); });
}

AppLifecycleState WindowLifecycle::state() const
{
    return m_machine.state();
}

void WindowLifecycle::apply(std::optional<AppLifecycleState> changed)
{
    if (changed)
        emit stateChanged(*changed);
}

} // namespace quillmar::platform
