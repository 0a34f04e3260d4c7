#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QWidget;

namespace quillmar {

class AccountsModel;
class ActivityModel;
class AppServices;
class AppState;
class ChallengeModel;
class Clock;
class TimerSource;

namespace platform {
class Clipboard;
class QrScanner;
class UrlLauncher;
}

// The platform services that only screens use.
struct ScreenPlatform {
    platform::Clipboard &clipboard;
    platform::UrlLauncher &urlLauncher;
    std::function<std::unique_ptr<platform::QrScanner>()> makeScanner;
    TimerSource &timers;
};

// What every screen works with: the services, the app state and the three observable models,
// provided once by the root view. A screen finds it from any widget below its host.
class ScreenContext : public QObject {
    Q_OBJECT

public:
    // Provides the context to every widget below `host`.
    ScreenContext(AppServices &services, AppState &state, ScreenPlatform platform, QWidget &host);

    // The nearest context at or above `widget`; null when there is none.
    static ScreenContext *find(const QWidget *widget);
    // The same, for a widget that must have one.
    static ScreenContext &of(const QWidget *widget);

    AppServices &services() const { return m_services; }
    AppState &state() const { return m_state; }
    AccountsModel &accounts() const;
    ActivityModel &activity() const;
    ChallengeModel &challenges() const;

    const Clock &clock() const;
    TimerSource &timers() const { return m_platform.timers; }
    platform::Clipboard &clipboard() const { return m_platform.clipboard; }
    platform::UrlLauncher &urlLauncher() const { return m_platform.urlLauncher; }
    // A new camera scanner; the screen that asks owns it.
    std::unique_ptr<platform::QrScanner> makeScanner() const;

    // Makes the main shell on one of its tabs; set by the root view. Until it is set, the ways
    // to the dashboard return to the first route instead.
    using MainShellFactory = std::function<std::unique_ptr<QWidget>(int initialTab)>;
    void setMainShellFactory(MainShellFactory factory) { m_mainShellFactory = std::move(factory); }
    const MainShellFactory &mainShellFactory() const { return m_mainShellFactory; }

    // Makes the welcome screen; set by the root view. Signing out of everything ends on it,
    // replacing every route; until it is set, it returns to the first route instead.
    using WelcomeFactory = std::function<std::unique_ptr<QWidget>()>;
    void setWelcomeFactory(WelcomeFactory factory) { m_welcomeFactory = std::move(factory); }
    const WelcomeFactory &welcomeFactory() const { return m_welcomeFactory; }

    // Runs the program's start once more, after the person has dealt with a store that could not
    // be read; set by the root view. Until it is set, it does nothing.
    void setStartAgain(std::function<void()> startAgain) { m_startAgain = std::move(startAgain); }
    void startAgain() const
    {
        if (m_startAgain)
            m_startAgain();
    }

private:
    AppServices &m_services;
    AppState &m_state;
    ScreenPlatform m_platform;
    MainShellFactory m_mainShellFactory;
    WelcomeFactory m_welcomeFactory;
    std::function<void()> m_startAgain;
};

} // namespace quillmar
