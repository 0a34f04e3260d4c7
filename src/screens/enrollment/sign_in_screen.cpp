/*
 * Runs an account sign-in on one widget that holds a view per phase and shows the one for m_phase.
 * A press goes through guard(), which lets one action run at a time; most actions call the
 * AppSignIn flow and give the step it answers to apply(), which changes phase, starts or stops
 * polling, or finishes with a token. Polling feeds apply() in the same way, and m_busy and
 * m_polling keep a poll and a guarded action from overlapping. Code that resumes after a co_await
 * checks isMounted() before it touches the screen again. refresh() derives what is shown from the
 * fields, so state is changed first and refreshed after.
 */
#include "screens/enrollment/sign_in_screen.h"

#include "app/app_services.h"
#include "app/screen_context.h"
#include "enrollment/app_sign_in.h"
#include "screens/enrollment/address_fields.h"
#include "screens/enrollment/enrolled_screen.h"
#include "screens/screens_log.h"
#include "screens/enrollment/resolve_server.h"
#include "screens/enrollment/screen_frame.h"
#include "widgets/outside_text.h"
#include "widgets/back_link.h"
#include "widgets/icon_view.h"
#include "widgets/info_banner.h"
#include "widgets/labelled_field.h"
#include "widgets/navigator.h"
#include "widgets/q_button.h"
#include "widgets/q_card.h"
#include "widgets/setting_row.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"
#include "widgets/text_link.h"
#include "widgets/timer_source.h"

#include <QPointer>
#include <QStringList>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace quillmar {
namespace {

// Builds a new widget per call, because the approval and enrolling phases each need one of their
// own.
QWidget *centredSpinner()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 24, 0, 24);
    column->addWidget(new Spinner(30, 3), 0, Qt::AlignHCenter);
    return box;
}

// takeAt() hands over the layout item, and deleting that does not delete its widget, so both are
// released here. The widget goes through deleteLater() because a button in it may have started the
// action that led here and must not be destroyed inside its own handler.
void clearLayout(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

} // namespace

// The sign-in counts as coming from the browser only when both a flow and a step are given; it
// then opens in the enrolling phase and showEvent() applies the step. A flow without a step opens
// on the form. m_fromBrowser reads m_flow because the parameter has been moved from, so m_flow
// must stay declared ahead of it.
SignInScreen::SignInScreen(ScreenContext &context, std::shared_ptr<AppSignIn> flow, std::optional<SignInStep> step,
                           QWidget *parent)
    : QWidget(parent), m_context(context), m_flow(std::move(flow)), m_fromBrowser(m_flow && step),
      m_initialStep(std::move(step)), m_pollTimer(context.timers().create())
{
    if (m_fromBrowser)
        m_phase = Phase::enrolling;
    // The returned task is dropped: a QCoro task starts at once and runs on without its handle, so
    // pollOnce() has to deal with its own failures.
    connect(m_pollTimer.get(), &SourcedTimer::timeout, this, [this] { pollOnce(); });

    auto *frame = new ScreenFrame(this);
    QVBoxLayout *list = frame->list();
    list->addWidget(new BackLink(QStringLiteral("Back")), 0, Qt::AlignLeft);
    list->addSpacing(18);
    m_headline = new StyledText(QString(), TextRole::headlineSmall);
    m_headline->setObjectName(QStringLiteral("signInHeadline"));
    list->addWidget(m_headline);
    list->addSpacing(8);
    m_body = new StyledText(QString(), TextRole::bodyMedium);
    m_body->setObjectName(QStringLiteral("signInBody"));
    m_body->setColour(&AppColors::text2);
    list->addWidget(m_body);
    list->addSpacing(24);

    // form
    auto *form = new QWidget;
    auto *formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(16);
    m_serverField = newServerField();
    m_emailField = newEmailField();
    m_passwordField = new LabelledField(QStringLiteral("Password"),
                                        {.inputHints = Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase,
                                         .autocorrect = false,
                                         .obscure = true});
    for (LabelledField *field : {m_serverField, m_emailField, m_passwordField}) {
        // Continue has a handler only while formValid() holds, so each edit has to refresh it.
        connect(field, &LabelledField::changed, this, [this] { refresh(); });
        formColumn->addWidget(field);
    }
    m_serverField->editor()->setAccessibleName(QStringLiteral("Server"));
    m_emailField->editor()->setAccessibleName(QStringLiteral("Email"));
    m_passwordField->editor()->setAccessibleName(QStringLiteral("Password"));
    connect(m_passwordField, &LabelledField::submitted, this, [this] {
        // Submitting from the keyboard does not pass through the Continue button, so the
        // conditions that button depends on are tested again here.
        if (formValid() && !m_busy)
            guard([this] { return submitForm(); });
    });
    formColumn->addWidget(new TextLink(QStringLiteral("Forgot password?"),
                                       [this] {
                                           // Tested before the fields are, so that a press during
                                           // a running action does not put an error on the screen.
                                           if (m_busy)
                                               return;
                                           // A reset needs no password, so formValid() would ask
                                           // for too much here.
                                           if (m_serverField->text().trimmed().isEmpty()
                                               || !m_emailField->text().contains(u'@')) {
                                               m_error = QStringLiteral("Enter the server and your email first.");
                                               refresh();
                                               return;
                                           }
                                           guard([this] { return forgotPassword(); });
                                       }),
                          0, Qt::AlignLeft);

    // pickOrg
    auto *pick = new QWidget;
    m_orgCards = new QVBoxLayout(pick);
    m_orgCards->setContentsMargins(0, 0, 0, 0);
    m_orgCards->setSpacing(10);

    // approveOnPhone
    auto *approve = new QWidget;
    auto *approveColumn = new QVBoxLayout(approve);
    approveColumn->setContentsMargins(0, 0, 0, 0);
    approveColumn->addWidget(centredSpinner());
    m_noPhone = new QButton(QStringLiteral("I don't have my other phone"), {}, {.variant = QButtonVariant::secondary});
    approveColumn->addWidget(m_noPhone);

    // emailCode
    auto *code = new QWidget;
    auto *codeColumn = new QVBoxLayout(code);
    codeColumn->setContentsMargins(0, 0, 0, 0);
    codeColumn->setSpacing(12);
    m_codeField = new LabelledField(QStringLiteral("Code"), {.hint = QStringLiteral("123456"),
                                                              .autofocus = true,
                                                              .monospace = true,
                                                              .inputHints = Qt::ImhDigitsOnly});
    m_codeField->editor()->setAccessibleName(QStringLiteral("Code"));
    connect(m_codeField, &LabelledField::changed, this, [this] { refresh(); });
    connect(m_codeField, &LabelledField::submitted, this, [this] {
        // Same as for the password field: Enter does not go through the Verify button and its
        // checks.
        if (codeValid() && !m_busy)
            guard([this] { return verifyCode(); });
    });
    codeColumn->addWidget(m_codeField);
    codeColumn->addWidget(new TextLink(QStringLiteral("Send a new code"),
                                       [this] {
                                           // Passes true because the phase is already emailCode
                                           // and nothing else on the screen would show that a code
                                           // was sent; m_noPhone passes false, as the change of
                                           // phase shows it.
                                           if (!m_busy)
                                               guard([this] { return sendCode(true); });
                                       }),
                          0, Qt::AlignLeft);

    // atLimit
    auto *limit = new QWidget;
    m_deviceCards = new QVBoxLayout(limit);
    m_deviceCards->setContentsMargins(0, 0, 0, 0);
    m_deviceCards->setSpacing(10);

    // The order must be that of Phase, whose value is the index used by setPhase() and by the
    // headlines in refresh(). The fifth entry is the spinner for adminApproval and the last the
    // one for enrolling. A new phase needs an entry here and a headline at the same position.
    m_phaseViews = {form, pick, approve, code, centredSpinner(), limit, centredSpinner()};
    for (QWidget *view : std::as_const(m_phaseViews))
        list->addWidget(view);

    list->addSpacing(16);
    m_errorBanner = new InfoBanner(QString(), AppIcon::errorOutline);
    m_errorBanner->setObjectName(QStringLiteral("errorBanner"));
    list->addWidget(m_errorBanner);
    list->addSpacing(10);
    m_noticeBanner = new InfoBanner(QString(), AppIcon::mailOpened);
    m_noticeBanner->setObjectName(QStringLiteral("noticeBanner"));
    list->addWidget(m_noticeBanner);
    list->addStretch(1);

    m_continue = new QButton(QStringLiteral("Continue"), {});
    m_verify = new QButton(QStringLiteral("Verify"), {});
    m_busySpinner = new Spinner(26, 3);
    frame->bottom()->addWidget(m_continue);
    frame->bottom()->addWidget(m_verify);
    frame->bottom()->addWidget(m_busySpinner, 0, Qt::AlignHCenter);

    // Comes after the buttons and banners are made: setPhase() calls refresh(), which uses them
    // all, and a change signal from the field would do the same.
    m_serverField->setText(firstServerAddress(context.services().registry()));
    setPhase(m_phase);
}

SignInScreen::~SignInScreen() = default;

void SignInScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget can be shown many times, but the step may be applied only once, so m_started is set
    // on the first show whether or not there is a step.
    if (std::exchange(m_started, true) || !m_fromBrowser || !m_initialStep)
        return;
    // Queued so that the step is applied from the event loop, after this show event has been
    // handled. With the screen as context object, Qt drops the call if the screen is destroyed
    // first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Moves the step out of the member, and the action below then keeps its own copy.
            const SignInStep step = *std::exchange(m_initialStep, std::nullopt);
            guard([this, step] { return apply(step); });
        },
        Qt::QueuedConnection);
}

// Whole units, rounded down: 90000 seconds give "1d ago", 7199 give "1h ago", 3599 give "59m ago"
// and 30 give "0m ago". Both moments are converted to UTC before they are compared.
QString SignInScreen::ago(const QDateTime &moment, const QDateTime &now)
{
    const qint64 seconds = moment.toUTC().secsTo(now.toUTC());
    if (seconds >= 86400)
        return QStringLiteral("%1d ago").arg(seconds / 86400);
    if (seconds < 3600)
        return QStringLiteral("%1m ago").arg(seconds / 60);
    return QStringLiteral("%1h ago").arg(seconds / 3600);
}

// A light check that only decides whether a request is worth sending. The password is not trimmed,
// since spaces can be part of it.
bool SignInScreen::formValid() const
{
    return !m_serverField->text().trimmed().isEmpty() && m_emailField->text().contains(u'@')
        && !m_passwordField->text().isEmpty();
}

bool SignInScreen::codeValid() const
{
    QString code = m_codeField->text();
    // Spaces do not count towards the length, so "123 456" is long enough and "123 45" is not.
    // Only this copy is stripped; verifyCode() passes on the text as typed.
    code.removeIf([](QChar c) { return c.isSpace(); });
    return code.size() >= 6;
}

// The typed address wins. After a browser sign-in the field can be empty, and then the flow's
// address is used; the last resort is a phrase that still fits the sentences in refresh().
QString SignInScreen::shownEmail() const
{
    const QString typed = m_emailField->text().trimmed();
    if (!typed.isEmpty())
        return withoutBidiControls(typed);
    if (m_flow && m_flow->email() && !m_flow->email()->isEmpty())
        return withoutBidiControls(*m_flow->email());
    return QStringLiteral("your email");
}

// Entry point for what the person starts. An action that comes while another is running or waiting
// is dropped, not queued. m_busy is set before the first co_await, so a second press cannot slip
// in between.
void SignInScreen::guard(Action action)
{
    if (m_busy)
        return;
    m_busy = true;
    m_error.reset();
    refresh();
    // A poll is using the flow, so the action is parked and pollOnce() starts or discards it when
    // the answer is in. m_busy stays true meanwhile, which leaves room for one parked action at
    // most.
    if (m_polling) {
        m_afterPoll = std::move(action);
        return;
    }
    runGuarded(std::move(action));
}

// Runs an action and turns what it throws into the error on the screen. The action is taken by
// value so that the callable and its captures live in this coroutine's frame until the awaited
// task is done. Expects m_busy to be set already and clears it at the end.
QCoro::Task<> SignInScreen::runGuarded(Action action)
{
    QPointer self(this);
    std::optional<SignInFailure> failure;
    std::exception_ptr other;
    try {
        auto running = action();
        co_await std::move(running);
    } catch (const SignInFailure &refused) {
        failure = refused;
    } catch (...) {
        other = std::current_exception();
    }
    // The screen may have gone while the action ran; its members must not be touched then, and the
    // failure is dropped.
    if (!isMounted(self))
        co_return;
    if (failure) {
        if (failure->restart()) {
            Route *route = Route::of(this);
            // A sign-in begun in the browser cannot start over from this form, so the message goes
            // back as the result of the route. That is done only while this route is on top, as
            // pop() would otherwise hit another one; in that case the form is shown instead.
            if (m_fromBrowser && route->isCurrent()) {
                route->navigator()->pop(failure->message());
                co_return;
            }
            toForm();
        }
        m_error = failure->message();
    } else if (other) {
        m_error = AppSignIn::describe(other);
    }
    // This refresh also brings up a notice that the action left in m_notice, since
    // forgotPassword() and sendCode() do not refresh themselves.
    m_busy = false;
    refresh();
}

// The one place where an answer from the flow becomes a phase. Steps that need the person or end
// the wait stop the timer first, so that no poll from the previous phase goes on. A pending step
// outside the enrolling phase changes nothing.
QCoro::Task<> SignInScreen::apply(SignInStep step)
{
    if (const auto *check = std::get_if<SignInNeedsCheck>(&step)) {
        stopPolling();
        switch (check->check) {
        case SignInCheck::approveOnPhone:
            setPhase(Phase::approveOnPhone);
            // An approval on a phone can come within moments, so it is polled every 3 seconds; an
            // administrator's is polled every 15.
            startPolling(3s);
            break;
        case SignInCheck::emailCode:
            setPhase(Phase::emailCode);
            break;
        case SignInCheck::adminApproval:
            setPhase(Phase::adminApproval);
            startPolling(15s);
            break;
        }
    } else if (std::holds_alternative<SignInPending>(step)) {
        // A browser sign-in that comes back still waiting for an approval polls for it.
        if (m_phase == Phase::enrolling && !m_pollTimer->isActive())
            startPolling(3s);
    } else if (const auto *atLimit = std::get_if<SignInAtLimit>(&step)) {
        stopPolling();
        m_devices = atLimit->devices;
        // The cards are built from m_devices, so this comes after the assignment. setPhase() then
        // refreshes and gives the new buttons their handlers.
        rebuildDevices();
        setPhase(Phase::atLimit);
    } else if (const auto *token = std::get_if<SignInToken>(&step)) {
        stopPolling();
        auto finishing = finish(*token);
        co_await std::move(finishing);
    }
}

void SignInScreen::startPolling(std::chrono::milliseconds interval)
{
    m_pollTimer->start(interval, true);
}

void SignInScreen::stopPolling()
{
    m_pollTimer->stop();
}

// Asks the flow once whether the approval has come. A tick is skipped while an earlier poll is
// open or an action is running, so a slow answer does not pile up requests.
QCoro::Task<> SignInScreen::pollOnce()
{
    if (m_polling || m_busy || !isMounted(this) || !m_flow)
        co_return;
    QPointer self(this);
    // A copy of the shared pointer keeps the flow alive through the wait even if the screen is
    // destroyed and m_flow with it.
    const std::shared_ptr<AppSignIn> flow = m_flow;
    m_polling = true;
    std::optional<SignInStep> answer;
    std::optional<SignInFailure> failure;
    try {
        auto polling = flow->poll();
        answer = co_await std::move(polling);
    } catch (const SignInFailure &refused) {
        failure = refused;
    } catch (const std::exception &ignored) {
        // Leaves both answer and failure empty, which is treated below like a pending answer: the
        // timer is not stopped and a parked action still gets its turn.
        qCDebug(lcScreens) << "sign-in poll failed, polling on:" << ignored.what();
    }
    if (!isMounted(self))
        co_return;
    // Cleared before anything else starts, because guard() would go on parking actions while it is
    // set. The parked action is taken out here, so it cannot run twice.
    m_polling = false;
    Action waiting = std::exchange(m_afterPoll, {});
    if (failure) {
        stopPolling();
        if (failure->restart())
            toForm();
        m_error = failure->message();
        // The action that waited was meant for a step that is over.
        m_busy = false;
        refresh();
        co_return;
    }
    if (answer && !std::holds_alternative<SignInPending>(*answer)) {
        // The sign-in has moved on, so the parked action is discarded. No runGuarded() will follow
        // to clear m_busy for it, and without this the screen would stay busy.
        if (waiting) {
            m_busy = false;
            refresh();
        }
        auto applying = apply(*answer);
        co_await std::move(applying);
        co_return;
    }
    // Goes straight to runGuarded(): m_busy is still set from when the action was parked, and
    // guard() would turn it away.
    if (waiting)
        runGuarded(std::move(waiting));
}

// Enrolls with the token and leads on to the enrolled screen. Failures of the enrollment are
// caught here and not left to runGuarded(), because pollOnce() also gets here through apply() and
// has no handler around that call.
QCoro::Task<> SignInScreen::finish(SignInToken token)
{
    QPointer self(this);
    AppServices &services = m_context.services();
    const std::shared_ptr<AppSignIn> flow = m_flow;
    setPhase(Phase::enrolling);
    std::optional<QString> failure;
    std::optional<EnrollmentResult> result;
    // Read before the token is moved into the flow; the label for the enrolled screen needs it
    // afterwards.
    const qint64 orgId = token.orgId;
    try {
        auto finishing = flow->finish(std::move(token));
        result = co_await std::move(finishing);
    } catch (...) {
        failure = AppSignIn::describe(std::current_exception());
    }
    if (!isMounted(self))
        co_return;
    if (failure) {
        // Nothing is left to wait for: back to the form, with what went wrong.
        toForm();
        m_error = failure;
        refresh();
        co_return;
    }
    // The accounts are refreshed before the next screen opens, and that is one more wait during
    // which this screen can go.
    auto refreshing = refreshAfterEnrolling(services.accounts());
    co_await std::move(refreshing);
    if (!isMounted(self))
        co_return;
    Route *route = Route::of(this);
    // Replaces this route instead of stacking on it, so going back from the enrolled screen does
    // not return to a used sign-in. This screen leaves the navigator here, so nothing may use its
    // members after the call.
    route->navigator()->replace(
        route, std::make_unique<Route>(std::make_unique<EnrolledScreen>(
                   m_context, withoutBidiControls(result->deployment.orgLabel(orgId)), services.push().wnsReady())));
}

// Server and email stay filled in for another try, while the code is cleared because it belonged
// to the sign-in that ended. The error is left alone; callers set it themselves.
void SignInScreen::toForm()
{
    stopPolling();
    m_codeField->setText(QString());
    setPhase(Phase::form);
}

// Keeps the current flow while the address is the same server once normalised, and makes a new one
// otherwise. Coroutines that hold the old flow keep it alive through their own pointer.
std::shared_ptr<AppSignIn> SignInScreen::flowFor(const QString &baseUrl)
{
    if (!m_flow || m_flow->server() != AppSignIn::normalizeServer(baseUrl)) {
        AppServices &services = m_context.services();
        m_flow = std::make_shared<AppSignIn>(services.registry(), services.enrollment(), baseUrl);
    }
    return m_flow;
}

QCoro::Task<> SignInScreen::submitForm()
{
    QPointer self(this);
    // Copied before the first wait, so that the lookup uses the address as it was when the person
    // pressed Continue.
    const QString email = m_emailField->text();
    auto resolving = resolveServer(this, m_serverField->text(), m_cleartextAgreed);
    const std::optional<QString> baseUrl = co_await std::move(resolving);
    // No URL means that the person declined plain http or the screen went. Neither is an error, so
    // the action just ends and the form becomes usable again.
    if (!baseUrl || !isMounted(self))
        co_return;
    const std::shared_ptr<AppSignIn> flow = flowFor(*baseUrl);
    auto finding = flow->findOrgs(email);
    const QList<SignInOrg> orgs = co_await std::move(finding);
    if (!isMounted(self))
        co_return;
    if (orgs.isEmpty()) {
        throw SignInFailure(QStringLiteral("This server doesn't let the app look up your organization. Use the QR "
                                           "code or the activation code from your invite email."),
                            false);
    }
    m_orgs = orgs;
    rebuildOrgs();
    // With one organization there is nothing to choose and the sign-in goes on under the same busy
    // state. With two or more, the action ends here and a tap on a card starts signInWith() as a
    // new one.
    if (orgs.size() == 1) {
        auto signingIn = signInWith(orgs.first());
        co_await std::move(signingIn);
        co_return;
    }
    setPhase(Phase::pickOrg);
}

// Takes the organization by value because this coroutine outlives the card handler or list entry
// it came from. Without a flow there is nothing to sign in to and it returns quietly.
QCoro::Task<> SignInScreen::signInWith(SignInOrg org)
{
    QPointer self(this);
    const std::shared_ptr<AppSignIn> flow = m_flow;
    if (!flow)
        co_return;
    auto naming = m_context.services().enrollment().identity().defaultName();
    const QString deviceName = co_await std::move(naming);
    if (!isMounted(self))
        co_return;
    auto signingIn = flow->signIn(deviceName, m_emailField->text(), std::move(org), m_passwordField->text());
    const SignInStep step = co_await std::move(signingIn);
    if (!isMounted(self))
        co_return;
    // The password is dropped as soon as the flow has answered. If signIn() throws, this line is
    // not reached and the typed password stays for another try.
    m_passwordField->setText(QString());
    auto applying = apply(step);
    co_await std::move(applying);
}

// Leaves the phase as it is: the outcome is a notice on the form, or an error through
// runGuarded(). The server and the organizations are looked up only where an earlier action has
// not already done so.
QCoro::Task<> SignInScreen::forgotPassword()
{
    QPointer self(this);
    const QString email = m_emailField->text();
    std::shared_ptr<AppSignIn> flow = m_flow;
    if (!flow) {
        auto resolving = resolveServer(this, m_serverField->text(), m_cleartextAgreed);
        const std::optional<QString> baseUrl = co_await std::move(resolving);
        if (!baseUrl || !isMounted(self))
            co_return;
        flow = flowFor(*baseUrl);
    }
    QList<SignInOrg> orgs = m_orgs;
    if (orgs.isEmpty()) {
        auto finding = flow->findOrgs(email);
        orgs = co_await std::move(finding);
        if (!isMounted(self))
            co_return;
    }
    if (orgs.isEmpty()) {
        throw SignInFailure(QStringLiteral("This server doesn't let the app look up your organization. Use \"Forgot "
                                           "password?\" on the web sign-in page instead."),
                            false);
    }
    auto resetting = flow->resetPassword(orgs.first(), email);
    co_await std::move(resetting);
    if (!isMounted(self))
        co_return;
    m_notice = QStringLiteral("If that address has an account, a reset link is on its way. Open it on this computer "
                              "and you will come back here afterwards.");
}

// Also serves as the way out of approveOnPhone: when the answer asks for the email code, apply()
// stops the polling and changes the phase.
QCoro::Task<> SignInScreen::sendCode(bool announce)
{
    QPointer self(this);
    const std::shared_ptr<AppSignIn> flow = m_flow;
    if (!flow)
        co_return;
    auto sending = flow->sendCode();
    const SignInStep step = co_await std::move(sending);
    if (!isMounted(self))
        co_return;
    auto applying = apply(step);
    co_await std::move(applying);
    // Reached only if sending and applying went through, so a failed send shows its error without
    // claiming a new code.
    if (announce && isMounted(self))
        m_notice = QStringLiteral("A new code is on its way.");
}

// A refusal from the flow passes up to runGuarded(), which keeps the code on the screen for
// correction unless the failure asks for a restart.
QCoro::Task<> SignInScreen::verifyCode()
{
    QPointer self(this);
    const std::shared_ptr<AppSignIn> flow = m_flow;
    if (!flow)
        co_return;
    auto verifying = flow->verifyCode(m_codeField->text());
    const SignInStep step = co_await std::move(verifying);
    if (!isMounted(self))
        co_return;
    auto applying = apply(step);
    co_await std::move(applying);
}

// The flow answers with the next step of the same sign-in, so freeing a place can lead straight on
// to the token or show the list again.
QCoro::Task<> SignInScreen::removeDevice(qint64 deviceId)
{
    QPointer self(this);
    const std::shared_ptr<AppSignIn> flow = m_flow;
    if (!flow)
        co_return;
    auto removing = flow->removeDevice(deviceId);
    const SignInStep step = co_await std::move(removing);
    if (!isMounted(self))
        co_return;
    auto applying = apply(step);
    co_await std::move(applying);
}

// Leaves the timer, the error and the notice untouched, so callers handle those themselves.
void SignInScreen::setPhase(Phase phase)
{
    m_phase = phase;
    for (qsizetype i = 0; i < m_phaseViews.size(); ++i)
        m_phaseViews[i]->setVisible(i == static_cast<qsizetype>(phase));
    refresh();
}

// Makes the cards in the order of m_orgs, because refresh() pairs card and organization by index.
// They have no tap handler until a refresh() follows.
void SignInScreen::rebuildOrgs()
{
    clearLayout(m_orgCards);
    for (const SignInOrg &org : std::as_const(m_orgs)) {
        auto *row = new SettingRow(withoutBidiControls(org.label()),
                                   {.subtitle = withoutBidiControls(org.orgHost.value_or(QString())),
                                    .trailing = new IconView(AppIcon::chevronRight, 18, &AppColors::text4),
                                    .padding = QMargins(0, 0, 0, 0)});
        auto *card = new QCard(row, {.padding = QMargins(16, 14, 14, 14), .radius = 16});
        card->setAccessibleName(org.label());
        m_orgCards->addWidget(card);
        card->show();
    }
}

void SignInScreen::rebuildDevices()
{
    clearLayout(m_deviceCards);
    // The buttons listed here are about to be deleted with their cards, and refresh() would
    // otherwise call into them.
    m_signOutButtons.clear();
    const QDateTime now = m_context.clock().now();
    for (const SignInDevice &device : std::as_const(m_devices)) {
        QStringList parts;
        // The model is preferred and the platform is used only without it. With neither, the
        // subtitle is just the last use, and with no date either it is empty.
        if (device.deviceModel && !device.deviceModel->isEmpty())
            parts.append(withoutBidiControls(*device.deviceModel));
        else if (device.platform && !device.platform->isEmpty())
            parts.append(withoutBidiControls(*device.platform));
        if (device.lastUsedAt)
            parts.append(QStringLiteral("last used ") + ago(*device.lastUsedAt, now));
        const qint64 id = device.deviceId;
        auto *signOut = new QButton(QStringLiteral("Sign out"), {},
                                    {.variant = QButtonVariant::secondary, .expand = false, .compact = true});
        // Ties the button to its device, so refresh() can build the handler without relying on the
        // order of m_devices.
        signOut->setProperty("deviceId", id);
        m_signOutButtons.append(signOut);
        auto *row = new SettingRow(withoutBidiControls(device.deviceName), {.subtitle = parts.join(QStringLiteral(" · ")),
                                                                  .trailing = signOut,
                                                                  .padding = QMargins(0, 0, 0, 0)});
        auto *card = new QCard(row, {.padding = QMargins(16, 12, 12, 12), .radius = 16});
        m_deviceCards->addWidget(card);
        card->show();
    }
}

// Safe to call repeatedly, as it only reads state and sets widgets from it. It has to follow a
// change to the phase, m_busy, the error, the notice or the cards for that change to show.
void SignInScreen::refresh()
{
    static const char *const headlines[] = {"Sign in with email",
                                            "Choose your organization",
                                            "Approve on your other phone",
                                            "Check your email",
                                            "Waiting for your administrator",
                                            "Your account has the most phones allowed",
                                            "Adding this computer"};
    // Indexed by the phase, so the headlines must keep the order of Phase.
    m_headline->setText(QString::fromUtf8(headlines[static_cast<int>(m_phase)]));
    QString body;
    switch (m_phase) {
    case Phase::form:
        body = QStringLiteral("Use the email and password you sign in to Quillmar with. We'll check it's you before "
                              "adding this computer.");
        break;
    case Phase::pickOrg:
        body = shownEmail() + QStringLiteral(" belongs to more than one.");
        break;
    case Phase::approveOnPhone:
        body = QStringLiteral("We sent \"Approve adding this phone?\" to the phones already on your account. Approve "
                              "it there and this screen moves on by itself.");
        break;
    case Phase::emailCode:
        body = QStringLiteral("We sent a 6-digit code to ") + shownEmail() + QStringLiteral(". It works for 10 minutes.");
        break;
    case Phase::adminApproval:
        body = QStringLiteral("Your organization asks an administrator to approve every new phone. You can leave this "
                              "screen open, or come back and sign in again later.");
        break;
    case Phase::atLimit:
        body = QStringLiteral("Sign one out to make room for this computer. That phone will stop getting approval "
                              "requests.");
        break;
    case Phase::enrolling:
        body = QStringLiteral("Creating its key and registering it.");
        break;
    }
    m_body->setText(body);

    m_errorBanner->setVisible(m_error.has_value());
    m_errorBanner->setText(withoutBidiControls(m_error.value_or(QString())));
    m_noticeBanner->setVisible(m_notice.has_value());
    m_noticeBanner->setText(m_notice.value_or(QString()));

    const bool idle = !m_busy;
    m_continue->setVisible(m_phase == Phase::form && idle);
    // While the form is incomplete the button gets an empty function, so a press starts nothing.
    m_continue->setOnPressed(formValid() ? std::function<void()>([this] { guard([this] { return submitForm(); }); })
                                         : std::function<void()>());
    m_verify->setVisible(m_phase == Phase::emailCode && idle);
    m_verify->setOnPressed(codeValid() ? std::function<void()>([this] { guard([this] { return verifyCode(); }); })
                                       : std::function<void()>());
    // Takes the place of Continue or Verify, which are hidden while an action runs.
    m_busySpinner->setVisible(m_busy && (m_phase == Phase::form || m_phase == Phase::emailCode));
    m_noPhone->setOnPressed(idle ? std::function<void()>([this] { guard([this] { return sendCode(false); }); })
                                 : std::function<void()>());

    for (int i = 0; i < m_orgCards->count(); ++i) {
        auto *card = qobject_cast<QCard *>(m_orgCards->itemAt(i)->widget());
        // Skips an item that is not a card or has no matching organization, so the lookup below
        // stays in range.
        if (!card || i >= m_orgs.size())
            continue;
        const SignInOrg &org = m_orgs.at(i);
        // The handler holds its own copy of the organization, since m_orgs can be replaced while
        // the card is still there.
        card->setOnTap(idle ? std::function<void()>([this, org] { guard([this, org] { return signInWith(org); }); })
                            : std::function<void()>());
    }
    for (QButton *signOut : std::as_const(m_signOutButtons)) {
        const qint64 id = signOut->property("deviceId").toLongLong();
        // Handlers are taken away while an action runs, so a second device cannot be signed out
        // before the first answer is in.
        signOut->setOnPressed(idle ? std::function<void()>([this, id] { guard([this, id] { return removeDevice(id); }); })
                                   : std::function<void()>());
    }
}

} // namespace quillmar
