#pragma once

#include "platform/app_lifecycle.h"

namespace quillmar::test {

// A lifecycle a test moves by hand; it announces only changes, as the real one does.
class FakeAppLifecycle final : public platform::AppLifecycle {
public:
    platform::AppLifecycleState state() const override { return m_state; }

    void setState(platform::AppLifecycleState state)
    {
        if (state == m_state)
            return;
        m_state = state;
        emit stateChanged(state);
    }

private:
    platform::AppLifecycleState m_state = platform::AppLifecycleState::resumed;
};

} // namespace quillmar::test
