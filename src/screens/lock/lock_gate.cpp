/*
 * Swaps the app's content for a lock screen and back as AppLock changes. The constructor and the
 * changed signal both go through followLock(), which compares the lock's state with whether a lock
 * screen exists, so a signal that changes neither has no effect.
 */
#include "screens/lock/lock_gate.h"

#include "app/app_services.h"
#include "app/screen_context.h"
#include "screens/lock/pin_pad.h"

#include <QApplication>

namespace quillmar {

LockGate::LockGate(ScreenContext &context, QWidget *child, Navigator *navigator, LockScreen::FirstRoute firstRoute,
                   QWidget *parent)
    : QWidget(parent), m_context(context), m_child(child), m_navigator(navigator), m_firstRoute(std::move(firstRoute))
{
    m_child->setParent(this);
    connect(&m_context.services().appLock(), &AppLock::changed, this, &LockGate::followLock);
    // The signal tells only of later changes; a lock that is already on has to be picked up here.
    followLock();
}

void LockGate::followLock()
{
    const bool locked = m_context.services().appLock().locked();
    if (locked && !m_lockScreen) {
        // Read before the child is hidden, since hiding a widget takes the focus from it.
        QWidget *focused = QApplication::focusWidget();
        m_focusBeforeLock = focused && m_child->isAncestorOf(focused) ? focused : nullptr;
        // A new screen for every lock, so each starts at the PIN.
        m_lockScreen = new LockScreen(m_context, m_navigator, m_firstRoute, this);
        m_lockScreen->setGeometry(rect());
        m_lockScreen->show();
        m_lockScreen->raise();
        m_child->hide();
        m_lockScreen->pad()->setFocus(Qt::OtherFocusReason);
    } else if (!locked && m_lockScreen) {
        // Not deleted at once: the unlock may come from inside the screen's own handlers.
        LockScreen *leaving = m_lockScreen;
        // Cleared now, not at the deferred deletion, so that locking again before then builds a
        // new screen.
        m_lockScreen = nullptr;
        leaving->hide();
        leaving->deleteLater();
        m_child->show();
        // The pointer is null if that widget was destroyed while locked.
        if (m_focusBeforeLock && m_focusBeforeLock->isVisible())
            m_focusBeforeLock->setFocus(Qt::OtherFocusReason);
        else
            m_child->setFocus(Qt::OtherFocusReason);
    }
}

void LockGate::resizeEvent(QResizeEvent *event)
{
    m_child->setGeometry(rect());
    if (m_lockScreen)
        m_lockScreen->setGeometry(rect());
    QWidget::resizeEvent(event);
}

} // namespace quillmar
