#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>

namespace quillmar {

class AppLock;
class ScreenContext;
class SourcedTimer;

// The one-time offer to protect the program with a PIN, shown a moment after the main shell
// appears to someone who has organisations but no PIN. It lives on the shell's page and goes
// with it.
class PinOffer : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds delay{600};

    // Whether the offer is still to be made.
    static bool isDue(const AppLock &lock);

    // Shows the offer over `shell` after the delay, when it is still due then.
    PinOffer(ScreenContext &context, QWidget *shell);
    ~PinOffer() override;

private:
    void show();

    ScreenContext &m_context;
    QPointer<QWidget> m_shell;
    std::unique_ptr<SourcedTimer> m_timer;
};

} // namespace quillmar
