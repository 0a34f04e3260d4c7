/*
 * Signs this computer in to one server and enrols it, starting either from a password (signIn) or
 * from a browser sign-in code (exchange). Both send the public key of the deployment, and
 * interpret turns the server's answer into the next step or a SignInFailure. The follow-up calls
 * go through step and need the login ticket that interpret stored from an earlier answer. Once a
 * SignInToken comes out, finish enrols under the same deployment id whose key was sent. The email,
 * organisation, ticket and deployment id are kept between calls.
 */
#include "enrollment/app_sign_in.h"

#include "api/module_logging.h"
#include "api/api_failure.h"
#include "state/base_url.h"
#include "enrollment/server_address.h"
#include "state/state_error.h"

#include <QUrl>

namespace quillmar {
namespace {

const QString kDifferentPerson = QStringLiteral("This device is set up for another person.");
const QString kTooManyAttempts = QStringLiteral("Too many attempts. Wait 15 minutes and try again.");

// A member of the wrong type counts as absent, so callers have a single case to handle for both.
std::optional<QString> stringMember(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return json::toQString(*found);
}

// Tickets and tokens are read through this, so an empty one neither replaces a stored ticket nor
// passes for a finished sign-in.
std::optional<QString> nonEmptyString(const Json &object, const char *key)
{
    auto value = stringMember(object, key);
    return value && !value->isEmpty() ? value : std::nullopt;
}

std::optional<qint64> numberMember(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number())
        return std::nullopt;
    return json::lenientInt(*found);
}

// Removes white space inside the text as well as around it, so a code typed as "123 456" is sent
// as "123456".
QString withoutWhiteSpace(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace())
            result.append(c);
    }
    return result;
}

} // namespace

AppSignIn::AppSignIn(DeploymentRegistry &registry, EnrollmentService &enrollment, const QString &typedServer)
    : m_registry(registry), m_enrollment(enrollment), m_server(normalizeServer(typedServer))
{
}

QString AppSignIn::normalizeServer(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return trimmed;
    const QString withScheme = trimmed.contains(QLatin1String("://")) ? trimmed : QStringLiteral("https://") + trimmed;
    QUrl url(withScheme);
    // Text that gives no usable host is returned without normalising, and no error is raised here.
    if (!url.isValid() || url.host().isEmpty())
        return withScheme;
    const bool cleartext = url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0
        && ServerAddress::allowsCleartext(url.host());
    url.setScheme(cleartext ? QStringLiteral("http") : QStringLiteral("https"));
    return normalizedBaseUrl(url);
}

QString AppSignIn::describe(const std::exception_ptr &error)
{
    const QString generic = QStringLiteral("Something went wrong. Try again.");
    // Rethrowing a null exception pointer is undefined, so it is answered before the try block.
    if (!error)
        return generic;
    // Handlers are tried from top to bottom, so a more specific type must stay above any type it
    // derives from. Anything unlisted is logged without its details and gets the generic text.
    try {
        std::rethrow_exception(error);
    } catch (const SignInFailure &failure) {
        return failure.message();
    } catch (const NetworkFailure &failure) {
        if (failure.tls())
            return QStringLiteral("Couldn't verify the server's certificate.");
        return QStringLiteral("Can't reach the server. Check the address, and your VPN if it's internal.");
    } catch (const MaxDevicesFailure &) {
        return QStringLiteral("Your account already has the maximum number of phones.");
    } catch (const DifferentPersonFailure &failure) {
        return failure.userMessage();
    } catch (const ApiFailure &failure) {
        return failure.message();
    } catch (...) {
        qCWarning(lcModule, "browser sign-in failed unexpectedly");
        return generic;
    }
}

std::shared_ptr<QuillmarApi> AppSignIn::api()
{
    // Created on first use and then kept, so later calls of this sign-in name the same provisional
    // deployment.
    if (!m_provisional)
        m_provisional = EnrollmentService::provisionalFor(m_server);
    return m_registry.apiFor(*m_provisional);
}

// Turns the enrollment service's refusal into a SignInFailure, the type the other refusals here
// use. m_email must be set first.
void AppSignIn::checkSamePerson()
{
    try {
        m_enrollment.checkSamePerson(m_email);
    } catch (const DifferentPersonFailure &different) {
        throw SignInFailure(different.userMessage(), true);
    }
}

QCoro::Task<DevicePublicKey> AppSignIn::ensureKey()
{
    // The id is settled once. A server that is already stored keeps its id, and with it the alias
    // of its keys; otherwise a new id is made. Repeated attempts then reuse one key, and finish
    // passes this same id on to enroll.
    if (!m_deploymentId) {
        const auto stored = m_registry.findByBaseUrl(m_server);
        m_deploymentId = stored ? stored->id : DeploymentRegistry::newDeploymentId();
    }
    auto ensuring = m_registry.ensureKeys(*m_deploymentId);
    co_return co_await std::move(ensuring);
}

QCoro::Task<QList<SignInOrg>> AppSignIn::findOrgs(QString email)
{
    auto discovering = api()->discover(email.trimmed());
    const std::vector<Json> entries = co_await std::move(discovering);

    QList<SignInOrg> orgs;
    for (const Json &entry : entries) {
        const auto orgId = numberMember(entry, "orgId");
        // An entry without a positive organisation id cannot be signed in to, so it is skipped: a
        // missing id or 0 drops the entry, 1 is kept.
        if (!orgId || *orgId < 1)
            continue;
        orgs.append(SignInOrg{
            .orgId = *orgId,
            .tenantId = numberMember(entry, "tenantId"),
            .orgName = stringMember(entry, "orgName"),
            .orgHost = stringMember(entry, "orgHost"),
        });
    }
    if (!orgs.isEmpty())
        co_return orgs;

    // When the server names no usable organisation, those already stored for this server are
    // offered instead. They carry no tenant id.
    if (const auto stored = m_registry.findByBaseUrl(m_server)) {
        for (const qint64 orgId : stored->orgIds)
            orgs.append(SignInOrg{.orgId = orgId, .orgName = stored->orgNameOf(orgId), .orgHost = stored->orgHost});
    }
    co_return orgs;
}

QCoro::Task<SignInStep> AppSignIn::signIn(QString deviceName, QString email, SignInOrg org, QString password)
{
    // Kept for later steps: interpret falls back on the organisation's id, and finish on its names
    // and on the email.
    m_org = org;
    m_email = email.trimmed();
    // Runs before the key is made and the password is sent, so an attempt for another person stops
    // without either.
    checkSamePerson();

    auto ensuring = ensureKey();
    const DevicePublicKey key = co_await std::move(ensuring);

    Json body = {
        {"step", "password"},
        {"orgId", org.orgId},
        {"email", json::toStd(*m_email)},
        {"password", json::toStd(password)},
        {"deviceName", json::toStd(deviceName)},
        {"platform", "windows"},
        {"publicKey", json::toStd(key.publicKey)},
    };
    auto login = api()->deviceLogin(std::move(body));
    const ApiResult result = co_await std::move(login);
    co_return interpret(result.status, result.body);
}

QCoro::Task<SignInStep> AppSignIn::verifyCode(QString code)
{
    auto stepping = step(Json{{"step", "verify_code"}, {"code", json::toStd(withoutWhiteSpace(code))}});
    co_return co_await std::move(stepping);
}

QCoro::Task<SignInStep> AppSignIn::sendCode()
{
    auto stepping = step(Json{{"step", "send_code"}});
    co_return co_await std::move(stepping);
}

QCoro::Task<SignInStep> AppSignIn::removeDevice(qint64 deviceId)
{
    auto stepping = step(Json{{"step", "remove_device"}, {"deviceId", deviceId}});
    co_return co_await std::move(stepping);
}

QCoro::Task<SignInStep> AppSignIn::poll()
{
    auto stepping = step(Json{{"step", "poll"}});
    co_return co_await std::move(stepping);
}

QCoro::Task<SignInStep> AppSignIn::step(Json body)
{
    // Without a ticket the server could not tie this step to a password sign-in, so it fails
    // before any request is made.
    if (!m_loginTicket)
        throw SignInFailure(QStringLiteral("Start again with your password."), true);
    // Read at each step, because interpret may have stored a newer ticket from the previous
    // answer.
    body["loginTicket"] = json::toStd(*m_loginTicket);
    auto login = api()->deviceLogin(std::move(body));
    const ApiResult result = co_await std::move(login);
    co_return interpret(result.status, result.body);
}

QCoro::Task<SignInStep> AppSignIn::exchange(QString code, QString codeVerifier, QString deviceName)
{
    auto ensuring = ensureKey();
    const DevicePublicKey key = co_await std::move(ensuring);

    Json body = {
        {"code", json::toStd(code)},
        {"codeVerifier", json::toStd(codeVerifier)},
        {"publicKey", json::toStd(key.publicKey)},
        {"publicKeyAlg", "ecdsa-p256"},
        {"deviceName", json::toStd(deviceName)},
        {"platform", "windows"},
    };
    auto exchanging = api()->appSignInExchange(std::move(body));
    const ApiResult result = co_await std::move(exchanging);

    const auto error = stringMember(result.body, "error");
    // A 404 that carries no error text is taken to mean the server does not offer this exchange;
    // one with an error goes on to interpret.
    if (result.status == 404 && !error) {
        throw SignInFailure(QStringLiteral("This server can't finish a browser sign-in yet. Use the QR code or the "
                                     "activation code from your invite email."),
                      true);
    }
    // Must come before interpret, which words a 401 "invalid_code" as a mistyped code. Here the
    // code came from a link, so the user has to start again.
    if (result.status == 400 || (result.status == 401 && error == QLatin1String("invalid_code")))
        throw SignInFailure(QStringLiteral("That sign-in link expired or was already used. Start again."), true);

    // In a browser sign-in the person is known only from the answer. The check comes before
    // interpret, so a token issued for another person is never returned.
    if (const auto email = nonEmptyString(result.body, "email")) {
        m_email = email;
        checkSamePerson();
    }
    // An organisation that is already set is kept; the answer only fills the gap.
    if (const auto orgId = numberMember(result.body, "orgId"); orgId && !m_org) {
        m_org = SignInOrg{
            .orgId = *orgId,
            .tenantId = numberMember(result.body, "tenantId"),
            .orgName = stringMember(result.body, "orgName"),
            .orgHost = stringMember(result.body, "orgHost"),
        };
    }
    co_return interpret(result.status, result.body);
}

// Shared by the password and browser paths. Answers the user can act on are returned as steps, and
// the rest are thrown with the text to show. Within a status, known error names are tested first
// and anything unrecognised reaches that status's default or the final throw.
SignInStep AppSignIn::interpret(int status, const Json &answer)
{
    // Stored before the status is looked at, since an error answer may also carry the ticket for
    // the next step.
    if (const auto ticket = nonEmptyString(answer, "loginTicket"))
        m_loginTicket = ticket;

    if (status == 200) {
        // A token ends the sign-in, so it takes precedence over any check or status in the same
        // answer, and the ticket is dropped.
        if (const auto token = nonEmptyString(answer, "enrollmentToken")) {
            m_loginTicket.reset();
            // The answer's organisation comes first, then the one chosen earlier: if 7 was chosen
            // and the answer names none, the token is for 7.
            auto orgId = numberMember(answer, "orgId");
            if (!orgId && m_org)
                orgId = m_org->orgId;
            if (!orgId)
                throw StateError("the sign-in answer names no organisation");
            return SignInToken{*token, *orgId, numberMember(answer, "tenantId"), stringMember(answer, "email")};
        }
    }

    const auto error = stringMember(answer, "error");
    // An absent error compares unequal to every text, so such an answer takes the default of its
    // status.
    const auto errorIs = [&error](const char *text) { return error == QLatin1String(text); };
    switch (status) {
    case 200: {
        const auto check = stringMember(answer, "check");
        // A check with an unknown name matches none of these and falls through to the status
        // member below.
        for (const SignInCheck known :
             {SignInCheck::approveOnPhone, SignInCheck::emailCode, SignInCheck::adminApproval}) {
            if (check == signInCheckWire(known))
                return SignInNeedsCheck{known};
        }
        const auto state = stringMember(answer, "status");
        if (state == QLatin1String("pending"))
            return SignInPending{};
        if (state == QLatin1String("expired"))
            throw SignInFailure(QStringLiteral("The approval request expired. Send a code to your email instead."),
                                false);
        // A 200 with nothing recognisable in it is a failure too: without an error text it reads
        // "Sign-in failed (HTTP 200)."
        break;
    }
    case 401:
        if (errorIs("password_change_required")) {
            throw SignInFailure(QStringLiteral("You need to set a new password first. Sign in to the web console once, "
                                         "then try again."),
                          true);
        }
        if (errorIs("invalid_code"))
            throw SignInFailure(QStringLiteral("That code is not right."), false);
        if (errorIs("too_many_attempts"))
            throw SignInFailure(kTooManyAttempts, true);
        if (errorIs("denied"))
            throw SignInFailure(QStringLiteral("Adding this computer was refused."), true);
        // Any other 401, including one without an error, is reported as wrong credentials.
        throw SignInFailure(QStringLiteral("That email and password don't match."), true);
    case 403:
        if (errorIs("app_password_login_disabled")) {
            throw SignInFailure(QStringLiteral("Your organization doesn't allow signing in from the app. Use the QR "
                                               "code or activation code from your invite email."),
                          true);
        }
        if (errorIs("admin_approval_required"))
            throw SignInFailure(QStringLiteral("Your administrator has to approve this computer. Wait for them."),
                                false);
        if (errorIs("verification_required"))
            throw SignInFailure(QStringLiteral("Finish the approval or the email code first."), false);
        break;
    case 404:
        if (errorIs("device not found"))
            throw SignInFailure(QStringLiteral("That phone is no longer on your account."), false);
        break;
    case 409:
        // The exception object is built only for its wording, which takes in the owner's email;
        // what is thrown is a SignInFailure.
        if (errorIs("different_person"))
            throw SignInFailure(DifferentPersonFailure(kDifferentPerson, m_enrollment.ownerEmail()).userMessage(),
                                true);
        // Returned rather than thrown, because the user can go on by choosing a device for
        // removeDevice. A missing list gives an empty one, and entries that are not objects are
        // skipped.
        if (errorIs("max_devices")) {
            SignInAtLimit atLimit;
            if (const Json *devices = json::arrayMember(answer, "devices")) {
                for (const Json &device : *devices) {
                    if (device.is_object())
                        atLimit.devices.append(SignInDevice::fromJson(device));
                }
            }
            return atLimit;
        }
        if (errorIs("no_code_sent"))
            throw SignInFailure(QStringLiteral("Send a code to your email first."), false);
        if (errorIs("no_approval_requested"))
            throw SignInFailure(QStringLiteral("Send a code to your email instead."), false);
        break;
    case 410:
        throw SignInFailure(QStringLiteral("This sign-in timed out. Start again."), true);
    case 429:
        throw SignInFailure(kTooManyAttempts, true);
    case 503:
        throw SignInFailure(QStringLiteral("The server can't do this right now. Try again in a minute."), false);
    default:
        break;
    }
    // An unrecognised error is shown in the server's own words: a 403 with "quota" reads "quota",
    // and one with no error reads "Sign-in failed (HTTP 403)."
    throw SignInFailure(error.value_or(QStringLiteral("Sign-in failed (HTTP %1).").arg(status)),
                  false);
}

// Builds the invite that enrollment expects from the token. The token's own tenant and email come
// first, then what was kept from earlier steps; the names can only come from the kept
// organisation.
QCoro::Task<EnrollmentResult> AppSignIn::finish(SignInToken token)
{
    InvitePayload invite;
    invite.token = token.enrollmentToken;
    invite.orgId = token.orgId;
    invite.kind = EnrollmentKind::platform;
    invite.baseUrl = m_server;
    invite.tenantId = token.tenantId ? token.tenantId : (m_org ? m_org->tenantId : std::nullopt);
    invite.orgName = m_org ? m_org->orgName : std::nullopt;
    invite.orgHost = m_org ? m_org->orgHost : std::nullopt;
    invite.email = token.email ? token.email : m_email;

    // The invite has to be inspected first, since enroll takes the details and the invite that
    // this returns.
    auto inspecting = m_enrollment.inspect(std::move(invite));
    InspectedInvite inspected = co_await std::move(inspecting);
    // The id from ensureKey goes along so that the enrolled deployment owns the key the server was
    // given.
    auto enrolling = m_enrollment.enroll(std::move(inspected.details), std::move(inspected.invite), m_deploymentId);
    co_return co_await std::move(enrolling);
}

// Needs no ticket and stores nothing, so it can be called before signIn or between attempts.
QCoro::Task<> AppSignIn::resetPassword(SignInOrg org, QString email)
{
    auto resetting = api()->resetPassword(email.trimmed(), org.orgId);
    co_await std::move(resetting);
}

} // namespace quillmar
