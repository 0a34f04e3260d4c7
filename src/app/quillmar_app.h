#pragma once

#include "app/app_services.h"
#include "app/screen_context.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <memory>

namespace quillmar {

class AppState;
class LockGate;
class Navigator;
class PushOverlayHost;
class ThemeScope;
class InviteException;
struct InvitePayload;

namespace platform {
enum class AppLifecycleState;
}

// The root of everything the module shows. It owns the composition root and the app state for
// the life of the process and provides them to every screen; stacks the lock gate over the
// messages over the push sheet over the navigator, whose first route is the splash screen, all
// inside its theme scope; follows the chosen theme;
// routes links once the services have started; and tells the lock and the services when the
// program leaves the foreground and comes back.
class QuillmarApp : public QWidget {
    Q_OBJECT

public:
    static constexpr int themeChangeMs = 200;
    static constexpr int firstFrameWaitMs = 500;

    // The platform services must outlive the app; `platformOwner`, when given, holds them and is
    // let go only after the services built on them.
    QuillmarApp(AppPlatform platform, ScreenPlatform screenPlatform, std::unique_ptr<QObject> platformOwner = nullptr,
                QWidget *parent = nullptr);
    ~QuillmarApp() override;

    // Starts the services, then routes links: the start of the root view.
    void start();

    AppServices &services() { return *m_services; }
    AppState &state() { return *m_state; }
    ScreenContext &context() { return *m_context; }
    // The layers below are built once the fonts are loaded, or when links are first routed if
    // that comes first; until then none of them exists.
    ThemeScope &themeScope() { return *m_theme; }
    Navigator *navigator() const { return m_navigator; }
    PushOverlayHost *overlayHost() const { return m_overlay; }
    LockGate *lockGate() const { return m_gate; }

signals:
    // The splash screen's first frame is painted: nothing of the start delays it. For a window
    // shown minimised, once it is shown; for one not drawn, `firstFrameWaitMs` after it is shown.
    void firstFrameShown();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildLayers();
    // `again`: after a store that could not be read, which the app state found empty.
    QCoro::Task<> run(bool again);
    void subscribe();
    void openInvite(const InvitePayload &invite);
    void openOrgSignIn(const QUrl &callback);
    // A link of the scheme that could not be used is said, not dropped.
    void tellUnreadableLink(const InviteException &error);
    void followLifecycle(platform::AppLifecycleState state);
    void afterFirstFrame();
    bool prefersDark() const;
    void followTheme(bool animated);
    std::unique_ptr<QWidget> mainShell(int initialTab);

    // Started before anything else is made, so that the fonts are read meanwhile; none when they
    // were read before.
    QFuture<void> m_fonts;
    std::unique_ptr<QObject> m_platformOwner;
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<AppState> m_state;
    ScreenContext *m_context;
    ThemeScope *m_theme = nullptr;
    Navigator *m_navigator = nullptr;
    PushOverlayHost *m_overlay = nullptr;
    LockGate *m_gate = nullptr;
    QPointer<QWidget> m_firstScreen;
    QFutureWatcher<void> m_fontsLoading;
    bool m_darkTheme = true;   // the theme shown or being switched to
    bool m_firstFrameDone = false;
};

} // namespace quillmar
