/*
 * Runs the locked state's user interface: PIN entry, biometric unlock, setting a new PIN, and
 * signing the computer out. Changes in AppLock and AppState, and the screen's own actions, end in
 * refresh(), which derives the controls from the lock, the state, m_busy and m_message. PIN
 * checks, prompts and the sign-out are detached coroutines that may outlive the screen, so each
 * holds a QPointer to it and tests that before using members. The screen never removes itself: it
 * asks the lock to open, and the owner reacts to the lock's signal.
 */
#include "screens/lock/lock_screen.h"

#include "app/app_services.h"
#include "app/app_state.h"
#include "app/screen_context.h"
#include "screens/lock/centred_column.h"
#include "screens/lock/overloaded.h"
#include "screens/lock/pin_messages.h"
#include "screens/lock/pin_pad.h"
#include "screens/lock/pin_setup_flow.h"
#include "screens/screens_log.h"
#include "theme/theme_scope.h"
#include "widgets/app_alert.h"
#include "widgets/info_banner.h"
#include "widgets/navigator.h"
#include "widgets/q_button.h"
#include "widgets/quillmar_logo.h"
#include "widgets/styled_text.h"
#include "widgets/text_link.h"
#include "widgets/timer_source.h"

#include <QApplication>
#include <QCoroCore>
#include <QKeyEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <chrono>

namespace quillmar {

namespace {

using namespace std::chrono_literals;

const QString signOutFailedText = QStringLiteral("The sign-out did not finish. Try again.");

// Runs a step nobody awaits; its failures are handled inside it.
void detach(QCoro::Task<> task, QObject *owner)
{
    // The owner bounds only the empty callback. Destroying it does not cancel the task, which is
    // why the coroutines below check for themselves that the screen still exists.
    QCoro::connect(std::move(task), owner, [] {});
}

// A page that centres `content` in the whole area.
QWidget *centredPage(QWidget *content, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    column->addWidget(centredColumn(content));
    column->addStretch(1);
    return page;
}

// Chooses the icon for the biometric offer; a kind that is neither of these two gets the
// fingerprint.
bool isFaceKind(BiometricKind kind)
{
    return kind == BiometricKind::faceId || kind == BiometricKind::faceUnlock;
}

} // namespace

LockScreen::LockScreen(ScreenContext &context, Navigator *navigator, FirstRoute firstRoute, QWidget *parent)
    : QWidget(parent), m_context(context), m_navigator(navigator), m_firstRoute(std::move(firstRoute)),
      m_overlays(new Navigator)
{
    setAccessibleName(QStringLiteral("Quillmar is locked"));
    auto views = std::make_unique<QWidget>();
    m_views = new QStackedLayout(views.get());
    m_pinView = buildPinView();
    m_forgotView = buildForgotView();
    m_views->addWidget(m_pinView);
    m_views->addWidget(m_forgotView);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_overlays);
    // The two views become the first route of the screen's own navigator, which leaves room for
    // alerts to open above them.
    m_overlays->push(std::move(views));

    AppLock &lock = m_context.services().appLock();
    connect(&lock, &AppLock::changed, this, &LockScreen::refresh);
    connect(&m_context.state(), &AppState::changed, this, [this] {
        refresh();
        offerBiometricOnce();
    });
    // The signal covers the whole application, so focus landing in a widget outside this screen is
    // noticed too.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { keepFocus(now); });

    // A wait may still be in force from an earlier lock, so it is shown before any PIN is typed.
    // showWait() returns early when there is none, hence the separate refresh() at the end. Both
    // views must be built by now, as refresh() writes to controls in each.
    showWait();
    offerBiometricOnce();
    refresh();
}

LockScreen::~LockScreen() = default;

QWidget *LockScreen::buildPinView()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new QuillmarLogo(48, content), 0, Qt::AlignHCenter);
    column->addSpacing(22);
    auto *title = new StyledText(QStringLiteral("Enter your PIN"), TextRole::headlineSmall, content);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    column->addSpacing(28);
    m_pad = new PinPad(content);
    column->addWidget(m_pad);
    column->addSpacing(22);
    auto *forgot = new TextLink(QStringLiteral("Forgot PIN?"), [this] { showView(View::forgot); }, content);
    forgot->setAlignment(Qt::AlignHCenter);
    forgot->setAccessibleName(QStringLiteral("Forgot PIN?"));
    column->addWidget(forgot);

    connect(m_pad, &PinPad::completed, this, [this](const QString &pin) { detach(submit(pin), this); });
    connect(m_pad, &PinPad::biometricRequested, this, [this] { detach(biometric(), this); });
    return centredPage(content, this);
}

QWidget *LockScreen::buildForgotView()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *title = new StyledText(QStringLiteral("Forgot your PIN?"), TextRole::headlineSmall, content);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    column->addSpacing(12);
    m_forgotText = new StyledText(QString(), TextRole::bodyMedium, content);
    m_forgotText->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_forgotText);
    column->addSpacing(28);
    // Spacing of its own: a hidden banner or Windows Hello button leaves no gap.
    auto *actions = new QVBoxLayout;
    actions->setSpacing(10);
    column->addLayout(actions);
    m_signOutFailure = new InfoBanner(signOutFailedText, AppIcon::errorOutline, content);
    m_signOutFailure->hide();
    actions->addWidget(m_signOutFailure);
    // Created without a label; refresh() fills it in and decides whether the button is visible.
    m_forgotBiometric = new QButton(QString(), [this] { detach(forgotWithBiometric(), this); }, {}, content);
    actions->addWidget(m_forgotBiometric);
    // No handler yet: refresh() installs it, and takes it away while m_busy is set.
    m_signOut = new QButton(QStringLiteral("Sign out of this computer"), nullptr, {.variant = QButtonVariant::danger}, content);
    m_signOut->setAccessibleName(m_signOut->label());
    actions->addWidget(m_signOut);
    m_back = new QButton(QStringLiteral("Back"), [this] { showView(View::pin); }, {.variant = QButtonVariant::ghost}, content);
    m_back->setAccessibleName(m_back->label());
    actions->addWidget(m_back);
    return centredPage(content, this);
}

QString LockScreen::forgotText() const
{
    return m_forgotText->text();
}

// Switches the page, then the controls, then the focus. Entering the PIN view discards digits
// typed earlier, and entering the forgotten-PIN view hides the failure of a previous sign-out.
void LockScreen::showView(View view)
{
    m_view = view;
    switch (view) {
    case View::pin:
        m_pad->clear();
        m_views->setCurrentWidget(m_pinView);
        break;
    case View::forgot:
        m_signOutFailure->hide();
        m_views->setCurrentWidget(m_forgotView);
        break;
    case View::newPin:
        // Built on first use and kept, so coming here again shows the same flow instead of adding
        // another page.
        if (!m_newPin) {
            auto *flow = new PinSetupFlow(m_context,
                                          {.title = QStringLiteral("Set a new PIN"),
                                           .subtitle = QStringLiteral("You'll use it to open Quillmar. Choose 6 digits."),
                                           .offerBiometric = false,
                                           .onDone = {},
                                           .onSkip = {}});
            m_newPin = flow;
            m_newPinView = centredPage(flow, this);
            m_views->addWidget(m_newPinView);
        }
        m_views->setCurrentWidget(m_newPinView);
        break;
    }
    // Must precede the focus change: it sets whether the biometric button is visible, and
    // focusTarget() chooses by that.
    refresh();
    if (QWidget *target = focusTarget())
        target->setFocus(Qt::OtherFocusReason);
}

// Windows Hello is offered without a click, once per lock, after the first frame; also when the
// computer's verification becomes known only after the lock came on, as at start-up.
void LockScreen::offerBiometricOnce()
{
    // The timer's existence is the record that the offer was made. It is never reset, so later
    // state changes on this screen do not prompt again.
    if (m_offerTimer || !biometricOffered())
        return;
    m_offerTimer = m_context.timers().create();
    connect(m_offerTimer.get(), &SourcedTimer::timeout, this, [this] { detach(biometric(), this); });
    m_offerTimer->start(0ms, false);
}

bool LockScreen::biometricOffered() const
{
    const AppLock &lock = m_context.services().appLock();
    // Needs all three: a PIN is set, biometric unlock is turned on, and the computer has a kind of
    // verification to offer.
    return lock.hasPin() && lock.biometricUnlock() && m_context.state().biometricKind() != BiometricKind::none;
}

// Safe to repeat, since it sets each control from current values and keeps no history. Code that
// changes m_busy or m_message must call it for the pad and the sign-out button to follow.
void LockScreen::refresh()
{
    const AppLock &lock = m_context.services().appLock();
    // Digits are off for either reason alone: with a wait in force they stay off even after m_busy
    // returns to false.
    m_pad->setDigitsEnabled(!m_busy && !lock.waitUntil());
    m_pad->setErrorText(m_message);

    const BiometricKind kind = m_context.state().biometricKind();
    const QString label = biometricLabel(kind);
    const bool offered = biometricOffered();
    if (offered)
        m_pad->setBiometricOffer(BiometricOffer{isFaceKind(kind) ? AppIcon::face : AppIcon::fingerprint, label});
    else
        m_pad->setBiometricOffer(std::nullopt);

    m_forgotText->setText(offered ? QStringLiteral("Use ") + label + QStringLiteral(" to set a new PIN. Or sign this ") + deviceNoun
                                        + QStringLiteral(" out of every account and start again.")
                                  : QStringLiteral("Without the PIN, the only way back in is to sign this computer out of every "
                                                   "account and remove its one-time codes. You can add your accounts again afterwards."));
    m_forgotBiometric->setLabel(QStringLiteral("Use ") + label);
    m_forgotBiometric->setAccessibleName(m_forgotBiometric->label());
    m_forgotBiometric->setVisible(offered);
    m_signOut->setOnPressed(m_busy ? std::function<void()>() : [this] { detach(signOutComputer(), this); });
}

void LockScreen::setMessage(std::optional<QString> message)
{
    m_message = std::move(message);
    refresh();
}

// Checks one PIN and shows the verdict. A right PIN only clears the message here; the screen goes
// away when AppLock reports that it is unlocked.
QCoro::Task<> LockScreen::submit(QString pin)
{
    if (m_busy)
        co_return;
    const QPointer<LockScreen> self(this);
    AppLock &lock = m_context.services().appLock();
    m_busy = true;
    refresh();
    PinCheck result;
    try {
        auto checking = lock.checkPin(std::move(pin));
        result = co_await std::move(checking);
    } catch (const std::exception &error) {
        qCWarning(lcScreens) << "checking the PIN failed:" << error.what();
        if (!self)
            co_return;
        // A check that threw gives no verdict, so m_message keeps what it said before and the
        // digits come back.
        m_pad->clear();
        m_busy = false;
        refresh();
        co_return;
    }
    if (!self)
        co_return;
    m_pad->clear();
    // Cleared before the verdict is shown, because setMessage() calls refresh(), which would
    // otherwise leave the digits disabled.
    m_busy = false;
    std::visit(overloaded{
                   [&](const PinOk &) { setMessage(std::nullopt); },
                   [&](const PinWrong &wrong) { setMessage(wrongPinMessage(wrong.triesLeft)); },
                   [&](const PinWait &) {
                       // Removes the text of an earlier wrong PIN even if the wait is already
                       // over, in which case showWait() returns without setting one.
                       setMessage(std::nullopt);
                       showWait();
                   },
               },
               result);
}

// Shows the remaining wait and renews it each second. With 30 seconds left, the text appears at
// once and is then rewritten by about 30 ticks, until the lock reports no wait.
void LockScreen::showWait()
{
    if (m_waitTimer)
        m_waitTimer->stop();
    const AppLock &lock = m_context.services().appLock();
    const auto until = lock.waitUntil();
    if (!until)
        return;
    setMessage(waitMessage(*until, m_context.clock().now()));
    if (!m_waitTimer) {
        m_waitTimer = m_context.timers().create();
        connect(m_waitTimer.get(), &SourcedTimer::timeout, this, [this] {
            // Asked anew at each tick instead of captured, so a wait that has since been changed
            // or lifted is followed.
            const auto until = m_context.services().appLock().waitUntil();
            if (until) {
                setMessage(waitMessage(*until, m_context.clock().now()));
                return;
            }
            // Stopped but not destroyed, as this runs inside the timer's own signal. The next wait
            // starts the same timer again, and setMessage() re-enables the digits through
            // refresh().
            m_waitTimer->stop();
            setMessage(std::nullopt);
        });
    }
    m_waitTimer->start(1s, true);
}

// Shared by unlocking and the forgotten-PIN path, so one prompt is open at a time. A request made
// meanwhile gets false, just as a refused or failed prompt does.
QCoro::Task<bool> LockScreen::askBiometric(QString reason)
{
    if (m_promptInFlight)
        co_return false;
    const QPointer<LockScreen> self(this);
    m_promptInFlight = true;
    // Starts as failed, so a prompt that throws counts as not verified.
    BiometricResult result = BiometricResult::failed;
    try {
        auto asking = m_context.state().biometrics().authenticate(std::move(reason));
        result = co_await std::move(asking);
    } catch (const std::exception &error) {
        qCWarning(lcScreens) << "the biometric prompt failed:" << error.what();
    }
    if (self)
        m_promptInFlight = false;
    // Success is reported only if the screen still exists, so a prompt answered after it has gone
    // unlocks nothing.
    co_return self && result == BiometricResult::success;
}

QCoro::Task<> LockScreen::biometric()
{
    const QPointer<LockScreen> self(this);
    AppLock &lock = m_context.services().appLock();
    auto asking = askBiometric(QStringLiteral("Unlock Quillmar"));
    const bool verified = co_await std::move(asking);
    if (self && verified)
        lock.unlockWithBiometric();
}

// Verification here leads to choosing a new PIN and does not itself open the lock.
QCoro::Task<> LockScreen::forgotWithBiometric()
{
    const QPointer<LockScreen> self(this);
    auto asking = askBiometric(QStringLiteral("Confirm it's you to set a new PIN"));
    const bool verified = co_await std::move(asking);
    if (self && verified)
        showView(View::newPin);
}

// The codes go first and the lock is reset last (at the end of the services' sign-out), so a
// step that fails leaves the lock on and nothing open to whoever pressed the button.
QCoro::Task<> LockScreen::signOutComputer()
{
    if (m_busy)
        co_return;
    const QPointer<LockScreen> self(this);
    AppServices &services = m_context.services();
    AppState &state = m_context.state();
    // Copied into the coroutine because resetting the lock can get this screen deleted before the
    // last step, which still needs both.
    const QPointer<Navigator> navigator = m_navigator;
    const FirstRoute firstRoute = m_firstRoute;
    auto confirming = showAppAlert(
        m_signOut, QStringLiteral("Sign out of this computer?"),
        QStringLiteral("Every organization is unenrolled, all device keys are deleted, and your authenticator codes "
                       "are removed from this computer. You can add your accounts again afterwards."),
        {{QStringLiteral("Cancel"), false}, {QStringLiteral("Sign out"), true, true}});
    const bool confirmed = co_await std::move(confirming);
    if (!self)
        co_return;
    // Checked again because a PIN check may have begun while the alert was open. Either way
    // nothing has been removed yet, and the focus returns to the button that asked.
    if (!confirmed || m_busy) {
        m_signOut->setFocus(Qt::OtherFocusReason);
        co_return;
    }
    m_busy = true;
    m_signOutFailure->hide();
    refresh();

    // Names the step in progress for the log. If the second step throws, the codes are already
    // gone, and another try runs both steps again.
    const char *step = "removing the one-time codes";
    try {
        state.clearTotp();
        step = "signing out of the organisations";
        auto resetting = services.resetPhone();
        co_await std::move(resetting);
    } catch (const std::exception &error) {
        qCWarning(lcScreens) << "signing the computer out failed while" << step << ":" << error.what();
        if (self) {
            m_busy = false;
            m_signOutFailure->show();
            refresh();
        }
        co_return;
    }
    // Deliberately uses the local copies without testing self: the routes must start over even
    // when the unlock has already removed this screen. A navigator destroyed meanwhile reads as
    // null and is skipped.
    if (navigator && firstRoute)
        navigator->pushAndRemoveAll(std::make_unique<Route>(firstRoute()));
}

QWidget *LockScreen::focusTarget() const
{
    switch (m_view) {
    case View::pin:
        return m_pad;
    case View::forgot:
        // The button is hidden when no biometric is offered, and then Back takes the focus.
        // Sign-out is never the default, so a stray key press does not land on it.
        return m_forgotBiometric->isVisible() ? static_cast<QWidget *>(m_forgotBiometric) : m_back;
    case View::newPin:
        return m_newPin;
    }
    return m_pad;
}

// Queues one attempt to take the focus back when it is outside this screen or nowhere. The flag
// folds a burst of focus changes into a single attempt.
void LockScreen::keepFocus(QWidget *now)
{
    if (!isVisible() || (now && isAncestorOf(now)) || m_focusClaimQueued)
        return;
    // Asked on the next turn: taking the focus back inside the change that moved it would
    // fight the widget that is handing it over.
    m_focusClaimQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_focusClaimQueued = false;
            QWidget *focused = QApplication::focusWidget();
            // Tested again because the focus may have returned, or the screen been hidden, since
            // the call was queued. Naming this as the context drops the call if the screen is
            // destroyed first.
            if (isVisible() && (!focused || !isAncestorOf(focused)))
                if (QWidget *target = focusTarget())
                    target->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

bool LockScreen::event(QEvent *event)
{
    // No shortcut of the screens beneath may act while the app is locked.
    if (event->type() == QEvent::ShortcutOverride) {
        // An accepted override makes Qt deliver the key as an ordinary key press instead of
        // matching it to a shortcut, so typing still works.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void LockScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The focus may already be on a widget outside when the screen appears, and then no focus
    // change would report it.
    keepFocus(QApplication::focusWidget());
}

void LockScreen::paintEvent(QPaintEvent *)
{
    // A plain QWidget subclass paints no background of its own; without this fill, whatever lies
    // behind could show through.
    QPainter painter(this);
    painter.fillRect(rect(), AppColorsX::c(this).bg);
}

// Child widgets pass Tab up to their parent by default, so this one override serves the controls
// inside.
bool LockScreen::focusNextPrevChild(bool next)
{
    // Tab moves only among the lock screen's own controls.
    QWidget *start = QApplication::focusWidget();
    if (!start || !isAncestorOf(start))
        start = this;
    // The focus chain is a ring through the whole window, so outside widgets are stepped over and
    // the walk ends on returning to its start. With a single focusable control that holds the
    // focus, it comes full circle and answers false.
    for (QWidget *candidate = start;;) {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (!candidate || candidate == start)
            return false;
        // Widgets with a focus proxy are skipped because focusing one would only forward to its
        // proxy, which is met in the chain by itself.
        if (isAncestorOf(candidate) && candidate->isVisible() && candidate->isEnabled()
            && (candidate->focusPolicy() & Qt::TabFocus) && !candidate->focusProxy()) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
}

} // namespace quillmar
