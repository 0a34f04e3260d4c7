#include "app/quillmar_app.h"

#include "api/module_logging.h"
#include "app/app_state.h"
#include "app/root_layers.h"
#include "platform/app_lifecycle.h"
#include "screens/accounts/home_screen.h"
#include "screens/activity/activity_screen.h"
#include "screens/approval/push_overlay_host.h"
#include "screens/approval/push_sheet.h"
#include "screens/codes/codes_screen.h"
#include "screens/enrollment/invite_screen.h"
#include "screens/enrollment/org_sign_in_screen.h"
#include "screens/lock/lock_gate.h"
#include "screens/onboarding/splash_screen.h"
#include "screens/onboarding/welcome_screen.h"
#include "screens/settings/settings_screen.h"
#include "screens/shell/main_shell.h"
#include "theme/app_fonts.h"
#include "theme/theme_scope.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QToolTip>
#include <QtConcurrentRun>
#include <QVBoxLayout>

#include <QCoroCore>

namespace quillmar {

namespace {

QString unreadableLinkText(InviteProblem problem)
{
    switch (problem) {
    case InviteProblem::expired:
        return QStringLiteral("This invite link has expired. Ask your administrator for a new one.");
    case InviteProblem::insecureBaseUrl:
        return QStringLiteral("This link points at an insecure (http) server, so it wasn't opened.");
    case InviteProblem::notAnInvite:
    case InviteProblem::malformed:
        break;
    }
    return QStringLiteral("This link couldn't be read. Open the whole link from your invite again.");
}

} // namespace

QuillmarApp::QuillmarApp(AppPlatform platform, ScreenPlatform screenPlatform, std::unique_ptr<QObject> platformOwner,
                         QWidget *parent)
    : QWidget(parent),
      m_fonts(AppFonts::loaded() ? QFuture<void>() : QtConcurrent::run(&AppFonts::ensureLoaded)),
      m_platformOwner(std::move(platformOwner)),
      m_services(std::make_unique<AppServices>(platform)),
      m_state(std::make_unique<AppState>(platform.storage, platform.preferences, platform.userVerification,
                                         platform.clock))
{
    setObjectName(QStringLiteral("QuillmarApp"));
    setWindowTitle(QStringLiteral("Quillmar Authenticator"));
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    setAutoFillBackground(true);

    m_context = new ScreenContext(*m_services, *m_state, std::move(screenPlatform), *this);
    m_context->setMainShellFactory([this](int initialTab) { return mainShell(initialTab); });
    m_context->setWelcomeFactory([this] { return std::make_unique<WelcomeScreen>(*m_context); });
    m_context->setStartAgain([this] { run(true); });
    connect(m_state.get(), &AppState::changed, this, [this] { followTheme(true); });
    qApp->installEventFilter(this);
    connect(&m_services->lifecycle(), &platform::AppLifecycle::stateChanged, this, &QuillmarApp::followLifecycle);

    // The screens wait for the fonts, which are read on a worker unless the module's preparation
    // read them already: building the system's list of fonts takes longer than a frame, and the
    // window shows its background meanwhile. Built before this view shows, they show with it.
    if (m_fonts.isFinished()) {
        buildLayers();
    } else {
        connect(&m_fontsLoading, &QFutureWatcher<void>::finished, this, &QuillmarApp::buildLayers);
        m_fontsLoading.setFuture(m_fonts);
    }
}

QuillmarApp::~QuillmarApp()
{
    // The fonts are the application's: they are not left loading while it ends.
    m_fonts.waitForFinished();
    qApp->removeEventFilter(this);
    disconnect(&m_services->lifecycle(), nullptr, this, nullptr);
    disconnect(&m_services->deepLinks(), nullptr, this, nullptr);
    disconnect(m_state.get(), nullptr, this, nullptr);
    // The screens go while the services they use are still there, and without the focus: screens
    // that follow the focus would hear of it while half gone.
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    delete m_gate;
    m_services->dispose();
    m_state->dispose();
}

void QuillmarApp::start()
{
    run(false);
}

void QuillmarApp::buildLayers()
{
    if (m_gate)
        return;
    m_darkTheme = prefersDark();
    // Everything the module draws lies below this widget, so inside the theme's scope.
    m_theme = new ThemeScope(this, m_darkTheme ? AppTheme::dark() : AppTheme::light());
    // Qt draws tooltips as windows of their own, outside the scope: they follow it by hand.
    const auto themeTooltips = [this] {
        QToolTip::setPalette(m_theme->theme().palette());
        QToolTip::setFont(m_theme->theme().defaultFont());
    };
    connect(m_theme, &ThemeScope::changed, this, themeTooltips);
    themeTooltips();
    m_navigator = new Navigator;
    auto splash = std::make_unique<SplashScreen>(*m_context);
    m_firstScreen = splash.get();
    m_navigator->push(std::move(splash));
    const RootLayers layers = stackRootLayers(*m_context, m_navigator, [context = m_context] {
        return std::make_unique<SplashScreen>(*context);
    });
    m_overlay = layers.overlay;
    m_gate = layers.gate;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_gate);
    // Shown now, not on the layout's later pass: the whole splash then goes into the next frame,
    // where otherwise that frame would hold only the ring placed meanwhile, and the rest the one after.
    m_gate->show();
}

bool QuillmarApp::event(QEvent *event)
{
    if (event->type() == QEvent::Show && !m_firstFrameDone) {
        // A window shown minimised draws nothing until it is opened, and one that opens behind
        // others may not be drawn either: the start never waits for a frame for long.
        if (window()->isMinimized())
            afterFirstFrame();
        else
            QTimer::singleShot(firstFrameWaitMs, this, &QuillmarApp::afterFirstFrame);
    }
    return QWidget::event(event);
}

void QuillmarApp::afterFirstFrame()
{
    if (m_firstFrameDone)
        return;
    m_firstFrameDone = true;
    emit firstFrameShown();
}

QCoro::Task<> QuillmarApp::run(bool again)
{
    const QPointer<QuillmarApp> self(this);
    try {
        auto starting = m_services->start();
        co_await std::move(starting);
    } catch (const std::exception &error) {
        qCWarning(lcModule) << "the start failed:" << error.what();
        co_return;   // no links are routed in this run; the splash says what failed
    }
    if (!self)
        co_return;
    // Links are routed to screens: a window not drawn yet (minimised at start) gets them now.
    buildLayers();
    if (m_services->storeProblem())
        co_return;   // the splash tells the person, whose answer starts again
    if (again)
        m_state->reloadTotpAccounts();
    subscribe();
}

void QuillmarApp::subscribe()
{
    DeepLinkService &links = m_services->deepLinks();
    connect(&links, &DeepLinkService::invites, this, &QuillmarApp::openInvite);
    connect(&links, &DeepLinkService::signInCallbacks, this, [this](const QUrl &callback) {
        // A browser sign-in screen that is open takes the callback itself.
        if (OrgSignInScreen::liveScreens() < 1)
            openOrgSignIn(callback);
    });
    connect(&links, &DeepLinkService::errors, this, &QuillmarApp::tellUnreadableLink);
    // The link the program was started with may have been a sign-in's return, kept for now;
    // an invite, or a link that could not be used, was held for now.
    if (const auto &early = links.lastSignInCallback())
        openOrgSignIn(*early);
    links.open();
}

void QuillmarApp::tellUnreadableLink(const InviteException &error)
{
    qCInfo(lcModule).noquote() << "a link could not be used:" << error.toString();
    if (m_navigator)
        SnackBar::showFailure(m_navigator, unreadableLinkText(error.problem()));
}

void QuillmarApp::openInvite(const InvitePayload &invite)
{
    // Whatever is open, and under the lock while locked: it shows once the lock opens.
    if (m_navigator)
        m_navigator->push(std::make_unique<InviteScreen>(*m_context, invite));
}

void QuillmarApp::openOrgSignIn(const QUrl &callback)
{
    if (m_navigator)
        m_navigator->push(std::make_unique<OrgSignInScreen>(*m_context, callback));
}

void QuillmarApp::followLifecycle(platform::AppLifecycleState state)
{
    using platform::AppLifecycleState;
    switch (state) {
    case AppLifecycleState::hidden:
        m_services->appLock().onBackground();
        break;
    case AppLifecycleState::resumed:
        m_services->appLock().onForeground();
        if (m_services->started())
            QCoro::connect(m_services->onResume(), this, [] {});
        break;
    case AppLifecycleState::inactive:   // losing the focus is not leaving
    case AppLifecycleState::detached:
        break;
    }
}

bool QuillmarApp::prefersDark() const
{
    return platform::showsDark(m_state->themeMode());
}

void QuillmarApp::followTheme(bool animated)
{
    const bool dark = prefersDark();
    if (dark == m_darkTheme || !m_theme)
        return;
    m_darkTheme = dark;
    m_theme->setTheme(dark ? AppTheme::dark() : AppTheme::light(), animated);
}

bool QuillmarApp::eventFilter(QObject *watched, QEvent *event)
{
    // Sent to every widget on a change: the answer is the same each time, and only a change
    // switches the theme.
    if (event->type() == QEvent::ApplicationPaletteChange && m_state->themeMode() == AppThemeMode::system)
        followTheme(true);
    // Once the first screen's frame is painted, what follows it may start.
    if (event->type() == QEvent::Paint && watched == m_firstScreen && !m_firstFrameDone)
        QTimer::singleShot(0, this, &QuillmarApp::afterFirstFrame);
    return QWidget::eventFilter(watched, event);
}

std::unique_ptr<QWidget> QuillmarApp::mainShell(int initialTab)
{
    MainShell::TabScreens screens{
        std::make_unique<HomeScreen>(*m_context),
        std::make_unique<ActivityScreen>(*m_context),
        std::make_unique<CodesScreen>(*m_context),
        std::make_unique<SettingsScreen>(*m_context),
    };
    return std::make_unique<MainShell>(*m_context, std::move(screens), initialTab);
}

} // namespace quillmar
