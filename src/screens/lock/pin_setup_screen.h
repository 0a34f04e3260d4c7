#pragma once

#include "screens/lock/pin_setup_flow.h"

#include <QWidget>

namespace quillmar {

class ScreenContext;

// The full page around the PIN set-up flow. Without `canCancel` it has no back control and
// refuses every way back, so it ends only through the flow's done or skip.
class PinSetupScreen : public QWidget {
    Q_OBJECT

public:
    PinSetupScreen(ScreenContext &context, PinSetupOptions options, bool canCancel, QWidget *parent = nullptr);

    PinSetupFlow *flow() const { return m_flow; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    PinSetupFlow *m_flow;
    bool m_canCancel;
};

} // namespace quillmar
