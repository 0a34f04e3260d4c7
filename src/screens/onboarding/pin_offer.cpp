#include "screens/onboarding/pin_offer.h"

#include "app/app_services.h"
#include "app/screen_context.h"
#include "screens/lock/pin_setup_screen.h"
#include "screens/screens_log.h"
#include "widgets/navigator.h"
#include "widgets/timer_source.h"

namespace quillmar {

namespace {

// Closes the offer's route. Anything pushed over it meanwhile (a link's screen) stays, and the
// offer is then left for the person to finish when they come back to it.
void close(const QPointer<QWidget> &page)
{
    Route *route = page ? Route::of(page) : nullptr;
    if (!route || !route->navigator())
        return;
    if (!route->isCurrent()) {
        qCWarning(lcScreens, "the PIN offer is covered by another screen and stays open");
        return;
    }
    route->navigator()->pop();
}

} // namespace

bool PinOffer::isDue(const AppLock &lock)
{
    return !lock.hasPin() && !lock.setupPrompted();
}

PinOffer::PinOffer(ScreenContext &context, QWidget *shell)
    : QObject(shell), m_context(context), m_shell(shell), m_timer(context.timers().create())
{
    connect(m_timer.get(), &SourcedTimer::timeout, this, &PinOffer::show);
    m_timer->start(delay, false);
}

PinOffer::~PinOffer() = default;

void PinOffer::show()
{
    deleteLater();
    Navigator *navigator = m_shell ? Navigator::of(m_shell) : nullptr;
    AppLock &lock = m_context.services().appLock();
    if (!navigator || !isDue(lock))
        return;

    auto page = std::make_shared<QPointer<QWidget>>();
    PinSetupOptions options{
        .title = QStringLiteral("Protect Quillmar with a PIN"),
        .subtitle = QStringLiteral("New: lock the app with a 6-digit PIN, and unlock with your fingerprint or face. "
                                   "You can turn it off in Settings."),
        .offerBiometric = true,
        // A new PIN marks the offer as made by itself.
        .onDone = [page] { close(*page); },
        .onSkip =
            [page, &lock] {
                lock.markPrompted();
                close(*page);
            },
    };
    auto screen = std::make_unique<PinSetupScreen>(m_context, std::move(options), false);
    *page = screen.get();
    navigator->push(std::move(screen));
}

} // namespace quillmar
