/*
 * Shows the product mark while the services start and polls them until it knows where to go. Two
 * timers drive it: one calls check() again and again, the other records that the time limit has
 * passed and calls check() once more. check() reads the services and hands over to route(), which
 * replaces this screen's route with the next one, or to showFailure(), which swaps the progress
 * for a message. The flags m_routed and m_failed make either outcome final. The pulsing ring stays
 * outside the layout and follows the logo through an event filter.
 */
#include "screens/onboarding/splash_screen.h"

#include "app/app_services.h"
#include "app/app_version.h"
#include "app/screen_context.h"
#include "screens/lock/pin_setup_screen.h"
#include "screens/onboarding/fade_cover.h"
#include "screens/onboarding/pin_offer.h"
#include "screens/onboarding/store_notice_screen.h"
#include "screens/onboarding/welcome_screen.h"
#include "screens/screens_log.h"
#include "theme/theme_scope.h"
#include "widgets/navigator.h"
#include "widgets/pulse_ring.h"
#include "widgets/quillmar_logo.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"
#include "widgets/timer_source.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QRadialGradient>
#include <QVBoxLayout>

namespace quillmar {

namespace {

constexpr qreal logoSide = 66;
constexpr qreal ringDiameter = 112;
constexpr int ringPeriodMs = 2200;

// The first run's PIN set-up: no "Not now" and no way back; the welcome screen follows it.
std::unique_ptr<QWidget> firstRunPinSetup(ScreenContext &context)
{
    // The callback is built before the screen it has to find, so it shares this holder, which is
    // filled in once the screen exists. The QPointer owns nothing and turns null when the page is
    // destroyed, so a late callback does nothing.
    auto page = std::make_shared<QPointer<QWidget>>();
    PinSetupOptions options{
        .title = QStringLiteral("Create a PIN"),
        .subtitle = QStringLiteral("You'll use it to open Quillmar. Choose 6 digits."),
        .offerBiometric = true,
        .onDone =
            [page, &context] {
                Route *route = *page ? Route::of(*page) : nullptr;
                if (route && route->navigator())
                    route->navigator()->replace(route, std::make_unique<Route>(std::make_unique<WelcomeScreen>(context)));
            },
        .onSkip = {},
    };
    auto screen = std::make_unique<PinSetupScreen>(context, std::move(options), false);
    *page = screen.get();
    return screen;
}

StyledText *centredText(const QString &text, const TextStyle &style, QWidget *parent)
{
    auto *label = new StyledText(text, style, parent);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

SplashScreen::SplashScreen(ScreenContext &context, QWidget *parent)
    : QWidget(parent), m_context(context), m_check(context.timers().create()), m_limit(context.timers().create())
{
    // It paints all of itself: nothing under it is painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Behind everything else, centred on the mark whatever the layout does.
    m_ring = new PulseRing(ringDiameter, 1.5, ringPeriodMs, this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 36);
    column->setSpacing(0);
    // Spare height is shared 5 to 6 with the stretch below the texts: of 110 spare pixels, 50 go
    // above the logo and 60 below.
    column->addStretch(5);
    m_logo = new QuillmarLogo(logoSide, this);
    // The ring must exist before this line, because the filter moves it whenever the layout moves
    // or resizes the logo.
    m_logo->installEventFilter(this);
    column->addWidget(m_logo, 0, Qt::AlignHCenter);
    column->addSpacing(34);
    column->addWidget(centredText(QStringLiteral("Quillmar"), TextStyle::of(TextRole::headlineMedium), this));
    column->addSpacing(8);
    TextStyle capitals = TextStyle::of(TextRole::labelSmall);
    capitals.letterSpacing = 3.2;
    capitals.colour = &AppColors::text3;
    column->addWidget(centredText(QStringLiteral("ENTERPRISE MFA"), capitals, this));
    column->addStretch(6);

    m_spinner = new Spinner(18, 2, this);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    m_status = centredText(QStringLiteral("Restoring secure session · v") + AppVersion::name(),
                           TextStyle::of(TextRole::bodySmall), this);
    column->addWidget(m_status);

    // Stands in for the spinner and the status line after showFailure(). While it is hidden the
    // layout gives it no room.
    m_failure = new QWidget(this);
    auto *failure = new QVBoxLayout(m_failure);
    failure->setContentsMargins(0, 0, 0, 0);
    failure->setSpacing(6);
    failure->addWidget(centredText(QStringLiteral("Quillmar couldn't restore your secure session"),
                                   TextStyle::of(TextRole::titleSmall).withColour(&AppColors::danger), m_failure));
    m_failureText = centredText(QString(), TextStyle::of(TextRole::bodySmall).withColour(&AppColors::text2), m_failure);
    failure->addWidget(m_failureText);
    failure->addWidget(centredText(QStringLiteral("Close Quillmar and open it again."),
                                   TextStyle::of(TextRole::bodySmall), m_failure));
    m_failure->hide();
    column->addWidget(m_failure);

    connect(m_check.get(), &SourcedTimer::timeout, this, &SplashScreen::check);
    // Past the limit a slow start no longer holds the person up, provided the stored state is
    // loaded. If that happens only at 2500 ms, this call changes nothing and the repeating check
    // routes at its 21st tick, 2520 ms.
    connect(m_limit.get(), &SourcedTimer::timeout, this, [this] {
        m_limitPassed = true;
        check();
    });
    m_check->start(checkInterval, true);
    m_limit->start(limit, false);
}

// Defined here because the header only forward-declares SourcedTimer, and the unique_ptr members
// need the complete type to delete it.
SplashScreen::~SplashScreen() = default;

void SplashScreen::check()
{
    // Neither outcome stops the limit timer, so it can still call this after the matter is
    // settled.
    if (m_routed || m_failed)
        return;
    const AppServices &services = m_context.services();
    // A store problem comes first, even before the state is loaded and even when the start has
    // failed too.
    if (services.storeProblem() || services.started() || (m_limitPassed && services.stateLoaded()))
        route();
    else if (!services.stateLoaded() && services.startFailure())
        showFailure(*services.startFailure());
    // Otherwise the stored state is still loading: routing now could offer a first run's PIN
    // set-up over a PIN that is stored but not read yet.
}

void SplashScreen::route()
{
    Route *own = Route::of(this);
    Navigator *navigator = own ? own->navigator() : nullptr;
    // Without a navigator m_routed stays false and the check timer keeps running, so the next tick
    // tries again.
    if (!navigator)
        return;
    m_routed = true;
    m_check->stop();

    AppServices &services = m_context.services();
    const AppLock &lock = services.appLock();
    const bool hasOrganisations = !services.registry().all().isEmpty();
    std::unique_ptr<QWidget> next;
    // The order matters: a store with a problem must not pass for a first run, so it is handled
    // before the organisations and the PIN are looked at. Organisations without a PIN still open
    // the shell, and PinOffer below is for them.
    if (const auto &problem = services.storeProblem())
        next = std::make_unique<StoreNoticeScreen>(m_context, *problem);
    else if (hasOrganisations)
        next = mainShell();
    else if (!lock.hasPin())
        next = firstRunPinSetup(m_context);
    else
        next = std::make_unique<WelcomeScreen>(m_context);

    // Taken before the move, which leaves next empty.
    QWidget *page = next.get();
    navigator->replace(own, fadeInRoute(std::move(next), *this));
    if (hasOrganisations && PinOffer::isDue(lock))
        new PinOffer(m_context, page);
}

std::unique_ptr<QWidget> SplashScreen::mainShell()
{
    // The result is never null: an unset factory and one that returns nothing both end at the
    // welcome screen.
    if (const auto &makeShell = m_context.mainShellFactory()) {
        if (auto shell = makeShell(0))
            return shell;
    }
    // Without a shell the way to the organisations is the welcome screen's.
    qCWarning(lcScreens, "no main shell to open after the splash; showing the welcome screen");
    return std::make_unique<WelcomeScreen>(m_context);
}

void SplashScreen::showFailure(const QString &text)
{
    // From here check() returns at once, so a state that loads later no longer leads anywhere.
    m_failed = true;
    m_check->stop();
    // Nothing goes on any more: no pulse, no spinner.
    m_ring->hide();
    m_spinner->hide();
    m_status->hide();
    m_failureText->setText(text);
    m_failure->show();
}

bool SplashScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Qt sends these events after the logo's geometry has changed, so placeRing() reads the new
    // position. The event still goes on to the logo.
    if (watched == m_logo && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placeRing();
    return QWidget::eventFilter(watched, event);
}

void SplashScreen::placeRing()
{
    // A 66 by 66 logo at (100, 200) has its centre at (132, 232) in whole pixels, which puts a 112
    // by 112 ring at (77, 177).
    QRect placed(QPoint(), m_ring->size());
    placed.moveCenter(m_logo->geometry().center());
    m_ring->setGeometry(placed);
    m_ring->lower();
}

void SplashScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const AppColors &c = AppColorsX::c(this);
    const QRectF area = rect();
    const QPointF centre = m_logo->geometry().center();
    // The background and the accent's glow over it, in one opaque pass.
    QRadialGradient glow(centre, 0.75 * qMin(area.width(), area.height()));
    glow.setColorAt(0, mixColors(c.bg, c.accentDeep, c.isDark() ? 0.28 : 0.14));
    // Beyond its radius the gradient goes on in this last colour, so the fill covers the whole
    // area, as WA_OpaquePaintEvent demands. In a 400 by 600 window the radius is 0.75 * 400 = 300.
    glow.setColorAt(1, c.bg);
    painter.fillRect(area, glow);
}

} // namespace quillmar
