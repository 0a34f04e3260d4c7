#pragma once

#include "screens/lock/lock_screen.h"

#include <QPointer>
#include <QWidget>

namespace quillmar {

class ScreenContext;

// Shows its child and, while the app is locked, a fresh lock screen over the whole area. While
// locked the child is hidden: nothing beneath can be clicked, focused, read out by assistive
// technology or reached by a shortcut.
class LockGate : public QWidget {
    Q_OBJECT

public:
    // `child` (taken over) is the push overlay host around `navigator`; `firstRoute` makes the
    // navigator's first route, which a sign-out from the lock screen starts over from.
    LockGate(ScreenContext &context, QWidget *child, Navigator *navigator, LockScreen::FirstRoute firstRoute,
             QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    // The lock screen shown now, or null.
    LockScreen *lockScreen() const { return m_lockScreen; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void followLock();

    ScreenContext &m_context;
    QWidget *m_child;
    QPointer<Navigator> m_navigator;
    LockScreen::FirstRoute m_firstRoute;
    QPointer<LockScreen> m_lockScreen;
    QPointer<QWidget> m_focusBeforeLock;
};

} // namespace quillmar
