#pragma once

#include <QWidget>

#include <chrono>
#include <memory>

namespace quillmar {

class PulseRing;
class QuillmarLogo;
class ScreenContext;
class SourcedTimer;
class Spinner;
class StyledText;

// The first route: the product mark while the services start, then, once and for good, the
// way on: the first run's PIN set-up, the welcome screen or the main shell, or the notice of a
// store that could not be read. It goes by the stored deployments and lock only: until they are
// loaded it waits, and when the start failed before loading them it says so and goes nowhere,
// so a stored PIN is never set up afresh.
class SplashScreen : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds checkInterval{120};
    static constexpr std::chrono::milliseconds limit{2000};

    explicit SplashScreen(ScreenContext &context, QWidget *parent = nullptr);
    ~SplashScreen() override;

    bool routed() const { return m_routed; }
    // Whether the screen shows a failed start in place of its progress.
    bool showsFailure() const { return m_failed; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void check();
    void route();
    std::unique_ptr<QWidget> mainShell();
    void showFailure(const QString &text);
    void placeRing();

    ScreenContext &m_context;
    bool m_routed = false;
    bool m_limitPassed = false;
    bool m_failed = false;
    std::unique_ptr<SourcedTimer> m_check;
    std::unique_ptr<SourcedTimer> m_limit;

    PulseRing *m_ring;
    QuillmarLogo *m_logo;
    Spinner *m_spinner;
    StyledText *m_status;
    QWidget *m_failure;
    StyledText *m_failureText;
};

} // namespace quillmar
