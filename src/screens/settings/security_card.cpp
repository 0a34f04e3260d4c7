/*
 * Builds the security rows once and then keeps them in step with AppLock and AppState, whose
 * change signals both lead to refresh(). A tap on a row or switch creates a coroutine and hands it
 * to start(). The coroutines that turn something off, replace the PIN or switch a biometric on
 * first ask for proof where they need it, and write to the lock only after a good answer. They can
 * outlive the card while a prompt is open, so they hold the lock by reference and check a QPointer
 * before they use the card again.
 */
#include "screens/settings/security_card.h"

#include "app/app_services.h"
#include "app/app_state.h"
#include "app/screen_context.h"
#include "screens/lock/confirm_pin_screen.h"
#include "screens/accounts/key_setup_texts.h"
#include "screens/lock/pin_setup_screen.h"
#include "screens/screens_log.h"
#include "screens/settings/settings_rows.h"
#include "widgets/icon_view.h"
#include "widgets/navigator.h"
#include "widgets/q_card.h"
#include "widgets/q_switch.h"
#include "widgets/setting_row.h"
#include "widgets/snack_bar.h"

#include <QPointer>
#include <QVBoxLayout>

namespace quillmar {

namespace {

// Creating and changing a PIN both show this line, because pushPinSetup() sets it for either.
const QString pinSubtitle = QStringLiteral("You'll use it to open Quillmar. Choose 6 digits.");

AppIcon unlockIcon(BiometricKind kind)
{
    // Both face kinds get the face icon and everything else the fingerprint, including none;
    // refresh() hides the unlock row for none, so that case is not seen.
    return kind == BiometricKind::faceId || kind == BiometricKind::faceUnlock ? AppIcon::face : AppIcon::fingerprint;
}

} // namespace

SecurityCard::SecurityCard(ScreenContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    auto *rows = new QWidget;
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The switch callback receives the value asked for, so one switch leads to two different
    // flows: true opens PIN setup, false asks for the current PIN.
    m_pinSwitch = new QSwitch(false, [this](bool on) { start(on ? turnPinOn() : turnPinOff()); });
    m_pinRow = new SettingRow(QStringLiteral("App PIN"),
                              {.leading = settingsChip(AppIcon::lock), .trailing = m_pinSwitch});
    column->addWidget(fitted(m_pinRow));

    m_changePinRow = new SettingRow(QStringLiteral("Change PIN"),
                                    {.leading = settingsChip(AppIcon::dialPad), .trailing = chevron(),
                                     .onTap = [this] { start(changePin()); }});
    m_changePinLine = dividedLine(m_changePinRow);
    column->addWidget(m_changePinLine);

    m_unlockIcon = new IconView(AppIcon::fingerprint, 18, ColorRef(&AppColors::accent));
    m_unlockSwitch = new QSwitch(false, [this](bool on) { start(setUnlock(on)); });
    // The title stays empty here because it names the biometric kind, which refresh() fills in.
    m_unlockRow = new SettingRow(QString(), {.subtitle = QStringLiteral("Instead of typing your PIN"),
                                             .leading = settingsChip(m_unlockIcon),
                                             .trailing = m_unlockSwitch});
    m_unlockLine = dividedLine(m_unlockRow);
    column->addWidget(m_unlockLine);

    m_approvalSwitch = new QSwitch(false, [this](bool on) { start(setApproval(on)); });
    m_approvalRow = new SettingRow(QStringLiteral("Biometric for approval"),
                                   {.leading = settingsChip(AppIcon::shield), .trailing = m_approvalSwitch});
    column->addWidget(dividedLine(m_approvalRow));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QCard(rows, settingsCardOptions()));

    connect(&m_context.services().appLock(), &AppLock::changed, this, &SecurityCard::refresh);
    connect(&m_context.state(), &AppState::changed, this, &SecurityCard::refresh);
    refresh();
}

QString SecurityCard::kindLabel() const
{
    return biometricLabel(m_context.state().biometricKind());
}

void SecurityCard::refresh()
{
    const AppLock &lock = m_context.services().appLock();
    const BiometricKind kind = m_context.state().biometricKind();
    // Everything the rows' texts, switches and visibility depend on. A new input to refresh() has
    // to be added to Shown as well, or a change in it alone would be dropped by the comparison
    // below.
    const Shown shown{lock.hasPin(), kind, lock.biometricUnlock(), lock.approvalBiometric()};
    // m_shown is empty on the first call, so the comparison fails and the constructor's refresh()
    // fills every row.
    if (m_shown == shown)
        return;
    m_shown = shown;
    const QString label = biometricLabel(kind);

    m_pinSwitch->setValue(lock.hasPin());
    m_pinRow->setSubtitle(lock.hasPin() ? QStringLiteral("Asks for your PIN when you open Quillmar")
                                        : QStringLiteral("Lock Quillmar with a 6-digit PIN"));
    m_changePinLine->setVisible(lock.hasPin());

    // Unlocking by biometric replaces typing a PIN, so the row needs both a PIN and a biometric
    // kind. The approval row has no such condition and stays visible without either.
    m_unlockLine->setVisible(lock.hasPin() && kind != BiometricKind::none);
    m_unlockRow->setTitle(QStringLiteral("Unlock with ") + label);
    m_unlockIcon->setIcon(unlockIcon(kind));
    m_unlockSwitch->setValue(lock.biometricUnlock());

    m_approvalSwitch->setValue(lock.approvalBiometric());
    // Without a biometric kind the text reads "Approving asks for your screen lock" instead of
    // naming a kind.
    const QString asked = kind == BiometricKind::none ? QStringLiteral("your screen lock") : label;
    m_approvalRow->setSubtitle(lock.approvalBiometric()
                                   ? QStringLiteral("Approving asks for ") + asked
                                         + QStringLiteral(". Approve on a notification opens the app.")
                                   : QStringLiteral("Approve straight from the notification"));
    relayout(this);
}

void SecurityCard::start(QCoro::Task<> action)
{
    if (m_acting)
        return;
    m_acting = true;
    // The card is the context of the callback, so if it is destroyed while the task runs, the flag
    // is not written on a dead object.
    QCoro::connect(std::move(action), this, [this] { m_acting = false; });
}

void SecurityCard::pushPinSetup(const QString &title, bool offerBiometric)
{
    Navigator *navigator = Navigator::rootOf(this);
    if (!navigator)
        return;
    // The callback needs the page, but it goes into the options before the page exists. The shared
    // holder is filled after construction, and its QPointer turns null when the page is deleted.
    auto page = std::make_shared<QPointer<QWidget>>();
    PinSetupOptions options{.title = title, .subtitle = pinSubtitle, .offerBiometric = offerBiometric,
                            .onDone = [page] {
                                Route *route = *page ? Route::of(*page) : nullptr;
                                // Pops only while the setup page is on top; otherwise the pop
                                // would close whatever screen lies above it.
                                if (route && route->isCurrent())
                                    route->navigator()->pop();
                            },
                            .onSkip = {}};
    auto screen = std::make_unique<PinSetupScreen>(m_context, std::move(options), true);
    *page = screen.get();
    navigator->push(std::unique_ptr<QWidget>(std::move(screen)));
}

// Finishes as soon as the setup screen is pushed, without waiting for its outcome. It is a
// coroutine only so that start() can take it like the others.
QCoro::Task<> SecurityCard::turnPinOn()
{
    pushPinSetup(QStringLiteral("Create a PIN"), true);
    co_return;
}

QCoro::Task<> SecurityCard::turnPinOff()
{
    Navigator *navigator = Navigator::rootOf(this);
    if (!navigator)
        co_return;
    const QPointer<SecurityCard> self(this);
    // Taken before the wait, so that m_context is not read through a card that may be gone
    // afterwards.
    AppLock &lock = m_context.services().appLock();
    auto confirming = navigator->push<bool>(
        std::make_unique<ConfirmPinScreen>(m_context, QStringLiteral("Enter your PIN to turn it off")));
    const std::optional<bool> confirmed = co_await std::move(confirming);
    // An empty answer compares unequal to true, so it leaves the PIN in place just as false does.
    if (self && confirmed == true)
        lock.disable();
}

// Two screens in a row: the current PIN has to be confirmed before the setup screen for the new
// one opens. That second screen is pushed through the card, hence the check of self, and it does
// not offer the biometric again.
QCoro::Task<> SecurityCard::changePin()
{
    Navigator *navigator = Navigator::rootOf(this);
    if (!navigator)
        co_return;
    const QPointer<SecurityCard> self(this);
    auto confirming =
        navigator->push<bool>(std::make_unique<ConfirmPinScreen>(m_context, QStringLiteral("Enter your current PIN")));
    const std::optional<bool> confirmed = co_await std::move(confirming);
    if (self && confirmed == true)
        pushPinSetup(QStringLiteral("Choose a new PIN"), false);
}

// Turning it off takes effect at once, while turning it on needs a successful verification. With
// any other result the setting stays as it was and no message is shown.
QCoro::Task<> SecurityCard::setUnlock(bool enabled)
{
    AppLock &lock = m_context.services().appLock();
    if (!enabled) {
        lock.setBiometricUnlock(false);
        co_return;
    }
    auto asking = m_context.state().biometrics().authenticate(QStringLiteral("Turn on ") + kindLabel()
                                                              + QStringLiteral(" unlock"));
    const BiometricResult result = co_await std::move(asking);
    if (result == BiometricResult::success)
        lock.setBiometricUnlock(true);
}

// Asks in both directions, unlike setUnlock(). The lock is written even if the card has gone
// meanwhile; only the snack bar needs the card. When verification is unavailable, switching on
// shows the failure and changes nothing.
QCoro::Task<> SecurityCard::setApproval(bool enabled)
{
    const QPointer<SecurityCard> self(this);
    AppLock &lock = m_context.services().appLock();
    auto asking = m_context.state().biometrics().authenticate(
        enabled ? QStringLiteral("Ask for ") + kindLabel() + QStringLiteral(" on every approval")
                : QStringLiteral("Stop asking on approvals"));
    const BiometricResult result = co_await std::move(asking);
    // An approval with this setting on fails where nothing can verify the user, so turning it off
    // cannot depend on a verification that is unavailable.
    if (result == BiometricResult::success || (!enabled && result == BiometricResult::unavailable))
        lock.setApprovalBiometric(enabled);
    else if (result == BiometricResult::unavailable && self)
        SnackBar::showFailure(this, verificationMissingText());
}

} // namespace quillmar
