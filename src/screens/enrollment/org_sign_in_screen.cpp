/*
 * Runs a sign-in that leaves the program and returns to it. open() turns the typed address into a
 * page and launches it in the browser; complete() takes the callback that comes back and pushes
 * the e-mail sign-in screen with the resulting flow. A callback can come from the constructor,
 * from the deep link service's kept one, or from its signal. Both coroutines hold m_busy so that
 * one runs at a time, and refresh() derives what the widgets show from the members.
 */
#include "screens/enrollment/org_sign_in_screen.h"

#include "app/app_services.h"
#include "app/screen_context.h"
#include "enrollment/app_sign_in.h"
#include "enrollment/org_sign_in.h"
#include "platform/url_launcher.h"
#include "screens/enrollment/address_fields.h"
#include "screens/enrollment/confirm_cleartext.h"
#include "screens/enrollment/example_addresses.h"
#include "screens/enrollment/screen_frame.h"
#include "widgets/outside_text.h"
#include "screens/enrollment/sign_in_screen.h"
#include "screens/screens_log.h"
#include "widgets/back_link.h"
#include "widgets/info_banner.h"
#include "widgets/labelled_field.h"
#include "widgets/navigator.h"
#include "widgets/q_button.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"
#include "widgets/text_link.h"

#include <QPointer>
#include <QVBoxLayout>

namespace quillmar {

OrgSignInScreen::OrgSignInScreen(ScreenContext &context, std::optional<QUrl> callback, QWidget *parent)
    : QWidget(parent), m_context(context), m_callback(std::move(callback))
{
    // Counted from construction, not from the first show, so a screen that is built but not yet
    // visible already counts.
    ++s_liveScreens;

    // The organisation's display host need not be its server: offer what reaches the server.
    const QString address = firstServerAddress(context.services().registry());

    auto *frame = new ScreenFrame(this);
    QVBoxLayout *list = frame->list();
    list->addWidget(new BackLink(QStringLiteral("Back")), 0, Qt::AlignLeft);
    list->addSpacing(18);
    list->addWidget(new StyledText(QStringLiteral("Sign in to your organization"), TextRole::headlineSmall));
    list->addSpacing(8);
    auto *body = new StyledText(QStringLiteral("Enter the address you open Quillmar at. You'll sign in there the way "
                                               "you normally do — with your password or your company sign-in — and "
                                               "then come back here."),
                                TextRole::bodyMedium);
    body->setColour(&AppColors::text2);
    list->addWidget(body);
    list->addSpacing(24);

    m_addressField = new LabelledField(
        QStringLiteral("Organization address"),
        {.hint = kExampleOrgAddress,
         .caption = QStringLiteral("It is also in your invite email, next to the activation code."),
         .autofocus = address.isEmpty(),
         .monospace = true,
         .inputHints = Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase});
    m_addressField->editor()->setAccessibleName(QStringLiteral("Organization address"));
    // Set before the signals are connected, so the prefilled text can't reach refresh() while the
    // banners, spinner and button don't exist yet.
    m_addressField->setText(address);
    connect(m_addressField, &LabelledField::changed, this, [this] { refresh(); });
    connect(m_addressField, &LabelledField::submitted, this, [this] {
        // Submitting from the keyboard follows the button's rule: the address must be valid and
        // nothing may be running.
        if (isValid() && !m_busy)
            open();
    });
    list->addWidget(m_addressField);
    list->addSpacing(16);

    m_openedBanner = new InfoBanner(QStringLiteral("Finish signing in in your browser. This screen carries on by "
                                                   "itself when you come back."),
                                    AppIcon::openInBrowser);
    list->addWidget(m_openedBanner);
    list->addSpacing(10);
    m_errorBanner = new InfoBanner(QString(), AppIcon::errorOutline);
    m_errorBanner->setObjectName(QStringLiteral("errorBanner"));
    list->addWidget(m_errorBanner);
    list->addSpacing(16);
    auto *instead = new TextLink(QStringLiteral("Use email and password instead"), [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->push(std::make_unique<SignInScreen>(m_context));
    });
    instead->setAlignment(Qt::AlignHCenter);
    list->addWidget(instead);
    list->addStretch(1);

    m_spinner = new Spinner(26, 3);
    frame->bottom()->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_button = new QButton(QStringLiteral("Continue"), {});
    frame->bottom()->addWidget(m_button);

    // With this screen as the context object, the connection ends when the screen is destroyed.
    connect(&context.services().deepLinks(), &DeepLinkService::signInCallbacks, this,
            [this](const QUrl &received) { complete(received); });
    // Comes last because refresh() uses the widgets created above, and it gives the button its
    // action.
    refresh();
}

OrgSignInScreen::~OrgSignInScreen()
{
    --s_liveScreens;
}

void OrgSignInScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (std::exchange(m_started, true))
        return;
    // A callback passed to the constructor takes precedence and skips the kept one, along with the
    // pending check below.
    std::optional<QUrl> callback = m_callback;
    if (!callback) {
        // A kept callback is used once, and only by the sign-in it answers: one ignored while
        // busy must not end a later sign-in with a stale failure.
        DeepLinkService &links = m_context.services().deepLinks();
        callback = links.lastSignInCallback();
        links.clearLastSignInCallback();
        if (callback && !m_context.services().orgSignIn().answersPending(*callback)) {
            qCInfo(lcScreens) << "a kept sign-in callback answers no pending sign-in: dropped";
            callback.reset();
        }
    }
    if (!callback)
        return;
    // Queued so that complete() starts after the show event has returned. The URL is copied into
    // the lambda because the local is gone by then.
    QMetaObject::invokeMethod(
        this, [this, uri = *callback] { complete(uri); }, Qt::QueuedConnection);
}

bool OrgSignInScreen::isValid() const
{
    return OrgSignIn::normalizeOrgAddress(m_addressField->text()).has_value();
}

void OrgSignInScreen::refresh()
{
    m_openedBanner->setVisible(m_opened);
    m_errorBanner->setVisible(m_error.has_value());
    m_errorBanner->setText(withoutBidiControls(m_error.value_or(QString())));
    m_spinner->setVisible(m_busy);
    m_button->setVisible(!m_busy);
    m_button->setLabel(m_opened ? QStringLiteral("Open the sign-in page again") : QStringLiteral("Continue"));
    // An address that can't be normalised leaves the button with an empty action. m_busy needs no
    // test here, since the button is hidden while it is set.
    m_button->setOnPressed(isValid() ? std::function<void()>([this] { open(); }) : std::function<void()>());
}

QCoro::Task<> OrgSignInScreen::open()
{
    if (m_busy)
        co_return;
    QPointer self(this);
    OrgSignIn &signIn = m_context.services().orgSignIn();
    platform::UrlLauncher &launcher = m_context.urlLauncher();
    // Read once, so the second start after a confirmation uses the same address as the first, even
    // if the field has changed meanwhile.
    const QString address = m_addressField->text();
    m_busy = true;
    m_error.reset();
    refresh();

    std::exception_ptr failure;
    try {
        std::optional<QUrl> page;
        std::optional<QString> cleartextHost;
        try {
            auto starting = signIn.start(address);
            page = co_await std::move(starting);
        } catch (const CleartextConfirmationNeeded &needed) {
            // Only the host is carried out of the handler, because C++ doesn't allow co_await
            // inside a catch block; the question is asked after it.
            cleartextHost = needed.host();
        }
        if (cleartextHost) {
            if (!isMounted(self))
                co_return;
            auto asking = confirmCleartext(this, *cleartextHost);
            const bool confirmed = co_await std::move(asking);
            if (confirmed && isMounted(self)) {
                // The true tells start() that cleartext was confirmed. If the person declines,
                // page stays empty: no browser opens, no error is set, and the button comes back.
                auto starting = signIn.start(address, true);
                page = co_await std::move(starting);
            }
        }
        if (page && isMounted(self)) {
            // Thrown into the surrounding handler, so a failed launch is described like a failed
            // start and m_opened stays as it was.
            if (!launcher.openUrl(*page))
                throw SignInFailure(QStringLiteral("Couldn't open the browser."), false);
            m_opened = true;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!isMounted(self))
        co_return;
    if (failure)
        m_error = AppSignIn::describe(failure);
    m_busy = false;
    refresh();
}

QCoro::Task<> OrgSignInScreen::complete(QUrl callback)
{
    if (!isMounted(this) || m_busy)
        co_return;
    QPointer self(this);
    AppServices &services = m_context.services();
    // Cleared only after the busy check has accepted this callback, so that a screen opened later
    // doesn't pick up the same one again.
    services.deepLinks().clearLastSignInCallback();
    m_busy = true;
    // The browser trip is over, so the banner goes away and the button will read Continue if this
    // attempt fails.
    m_opened = false;
    m_error.reset();
    refresh();

    std::exception_ptr failure;
    try {
        auto completing = services.orgSignIn().complete(std::move(callback));
        OrgSignInCompletion completion = co_await std::move(completing);
        if (!isMounted(self))
            co_return;
        auto signingIn = Navigator::of(this)->push<QString>(
            std::make_unique<SignInScreen>(m_context, std::move(completion.flow), std::move(completion.step)));
        // m_busy stays set while the pushed screen is open, so callbacks arriving meanwhile are
        // ignored. A string that comes back is shown as the error here; no value leaves the screen
        // without one.
        const std::optional<QString> returned = co_await std::move(signingIn);
        if (returned && isMounted(self))
            m_error = *returned;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!isMounted(self))
        co_return;
    if (failure)
        m_error = AppSignIn::describe(failure);
    m_busy = false;
    refresh();
}

} // namespace quillmar
