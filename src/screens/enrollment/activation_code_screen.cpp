/*
 * Builds a three-field form and trades what is typed there for an invite. Edits run refresh(),
 * which uses isValid() to decide whether the button does anything; the button and the submit
 * signal of the code field both lead to submit(). That coroutine settles the server address,
 * redeems the code there, parses the returned link and puts the invite screen in this route's
 * place. The busy flag and the error text are the shared state, and refresh() must run after
 * either changes for the widgets to follow.
 */
#include "screens/enrollment/activation_code_screen.h"

#include "api/api_failure.h"
#include "app/app_services.h"
#include "app/screen_context.h"
#include "enrollment/app_sign_in.h"
#include "enrollment/invite_payload.h"
#include "screens/enrollment/address_fields.h"
#include "screens/enrollment/invite_screen.h"
#include "screens/enrollment/resolve_server.h"
#include "screens/enrollment/screen_frame.h"
#include "widgets/outside_text.h"
#include "widgets/back_link.h"
#include "widgets/info_banner.h"
#include "widgets/labelled_field.h"
#include "widgets/navigator.h"
#include "widgets/q_button.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"

#include <QPointer>
#include <QVBoxLayout>

namespace quillmar {

// Tests ASCII ranges rather than asking whether a character is a letter, so accented and non-Latin
// letters are dropped along with hyphens and spaces. "h4tr-8wnc" gives "H4TR8WNC", 8 characters.
QString ActivationCodeScreen::normalizedCode(const QString &typed)
{
    QString code;
    for (const QChar c : typed) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9'))
            code.append(c.toUpper());
    }
    return code;
}

ActivationCodeScreen::ActivationCodeScreen(ScreenContext &context, QWidget *parent)
    : QWidget(parent), m_context(context)
{
    auto *frame = new ScreenFrame(this);
    QVBoxLayout *list = frame->list();
    list->addWidget(new BackLink(QStringLiteral("Back")), 0, Qt::AlignLeft);
    list->addSpacing(18);
    list->addWidget(new StyledText(QStringLiteral("Enter activation code"), TextRole::headlineSmall));
    list->addSpacing(8);
    auto *body = new StyledText(
        QStringLiteral("Your invite email has an 8-character code under the QR, like H4TR-8WNC."), TextRole::bodyMedium);
    body->setColour(&AppColors::text2);
    list->addWidget(body);
    list->addSpacing(24);

    m_serverField = newServerField();
    m_emailField = newEmailField();
    m_codeField = new LabelledField(QStringLiteral("Activation code"),
                                    {.hint = QStringLiteral("XXXX-XXXX"),
                                     .monospace = true,
                                     .inputHints = Qt::ImhUppercaseOnly});
    for (LabelledField *field : {m_serverField, m_emailField, m_codeField}) {
        connect(field, &LabelledField::changed, this, [this] { refresh(); });
        list->addWidget(field);
        list->addSpacing(16);
    }
    m_serverField->editor()->setAccessibleName(QStringLiteral("Server"));
    m_emailField->editor()->setAccessibleName(QStringLiteral("Email"));
    m_codeField->editor()->setAccessibleName(QStringLiteral("Activation code"));
    // This path does not go through the button, so it repeats both of the button's conditions:
    // without the busy test a second request could start while the first is still waiting.
    connect(m_codeField, &LabelledField::submitted, this, [this] {
        if (isValid() && !m_busy)
            submit();
    });

    m_errorBanner = new InfoBanner(QString(), AppIcon::errorOutline);
    list->addWidget(m_errorBanner);
    list->addStretch(1);

    m_spinner = new Spinner(26, 3);
    frame->bottom()->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_continue = new QButton(QStringLiteral("Continue"), {});
    frame->bottom()->addWidget(m_continue);

    // Prefilling comes after all the widgets exist, because refresh() reaches into the banner, the
    // spinner and the button. The explicit refresh() below sets their first state even when there
    // is no address to fill in.
    m_serverField->setText(firstServerAddress(context.services().registry()));
    refresh();
}

// A light check before anything is sent: the e-mail needs only an "@", and the code is counted
// after normalising, so the 9 typed characters of "H4TR-8WNC" pass as 8.
bool ActivationCodeScreen::isValid() const
{
    return !m_serverField->text().trimmed().isEmpty() && m_emailField->text().contains(u'@')
        && normalizedCode(m_codeField->text()).size() == 8;
}

void ActivationCodeScreen::refresh()
{
    m_errorBanner->setVisible(m_error.has_value());
    // The error can carry text from outside the app, so direction controls that could reorder it
    // on screen are removed.
    m_errorBanner->setText(withoutBidiControls(m_error.value_or(QString())));
    m_spinner->setVisible(m_busy);
    m_continue->setVisible(!m_busy);
    // An incomplete form gives the button an empty function, so there is no handler left to call.
    m_continue->setOnPressed(isValid() ? std::function<void()>([this] { submit(); }) : std::function<void()>());
}

QCoro::Task<> ActivationCodeScreen::submit()
{
    // The screen can be destroyed while the coroutine is suspended. The guard is tested before
    // members are used again, and the services, the clock, the code and the e-mail are fetched up
    // front, so later edits do not alter the request either.
    QPointer self(this);
    AppServices &services = m_context.services();
    const Clock &clock = m_context.clock();
    const QString code = normalizedCode(m_codeField->text());
    const QString email = m_emailField->text().trimmed();
    m_busy = true;
    m_error.reset();
    refresh();

    std::optional<QString> failure;
    try {
        auto resolving = resolveServer(this, m_serverField->text(), m_cleartextAgreed);
        const std::optional<QString> baseUrl = co_await std::move(resolving);
        // Without an address nothing is sent and no failure is recorded: the code below clears the
        // busy state and shows no error.
        if (baseUrl) {
            const auto api = services.registry().apiFor(EnrollmentService::provisionalFor(*baseUrl));
            auto redeeming = api->redeemCode(code, email);
            const Json answer = co_await std::move(redeeming);
            const auto link = answer.find("deepLink");
            // An answer without a usable link becomes a ServerFailure, which the general handler
            // below turns into the shown message.
            if (link == answer.end() || !link->is_string())
                throw ServerFailure(QStringLiteral("The server sent no invite."));
            InvitePayload invite = InvitePayload::parse(QString::fromStdString(link->get<std::string>()), clock);
            if (isMounted(self)) {
                Route *route = Route::of(this);
                route->navigator()->replace(route,
                                            std::make_unique<Route>(std::make_unique<InviteScreen>(m_context, invite)));
            }
            // Success leaves the busy flag set, so the outgoing screen does not offer its button
            // again.
            co_return;
        }
    } catch (const InviteException &) {
        failure = QStringLiteral("The server sent an invite this app cannot read.");
    } catch (...) {
        failure = AppSignIn::describe(std::current_exception());
    }
    if (!isMounted(self))
        co_return;
    m_busy = false;
    m_error = failure;
    refresh();
}

} // namespace quillmar
