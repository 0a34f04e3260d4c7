/*
 * Takes a device from an invite to a stored deployment and afterwards carries out its signed
 * requests. inspect() asks the server about an invite and settles the address; enroll() then makes
 * the key, registers the device and stores it. Later requests need the key id of an enrolled
 * deployment and go through post(), or through signedCall() where the status decides the answer.
 * Changes that concern the whole device go through postToEveryOrg(), which updates the registry
 * last. Deployments are passed by value as snapshots; lasting changes are made in the registry.
 */
#include "enrollment/enrollment_service.h"

#include "api/module_logging.h"
#include "api/api_failure.h"
#include "enrollment/server_address.h"
#include "state/state_error.h"

#include <QUrl>

namespace quillmar {
namespace {

const QString kDifferentPerson = QStringLiteral("This device is set up for another person.");

// The first of two optional texts that has a non-empty value.
std::optional<QString> firstGiven(const std::optional<QString> &preferred, const std::optional<QString> &fallback)
{
    return preferred && !preferred->isEmpty() ? preferred : fallback;
}

std::optional<QString> normalizedEmail(const std::optional<QString> &email)
{
    if (!email)
        return std::nullopt;
    const QString normalized = email->trimmed().toLower();
    return normalized.isEmpty() ? std::nullopt : std::optional(normalized);
}

QString inviteFailureText(InviteReason reason)
{
    switch (reason) {
    case InviteReason::used:
        return QStringLiteral("This invite has already been used — check your other phone.");
    case InviteReason::expired:
        return QStringLiteral("This invite expired. Ask your administrator for a new one.");
    // inspect() asks for a text only when the reason is not ok, so ok does not end up here from
    // there.
    default:
        return QStringLiteral("This link isn't valid.");
    }
}

// The token and the device's key must never travel in clear to a public host, whoever
// names the address.
QString allowedServerAddress(const QString &baseUrl)
{
    const QUrl url(baseUrl.trimmed());
    // An address without a scheme, such as "example.com", parses as a path with an empty host and
    // is refused here too.
    if (!url.isValid() || url.host().isEmpty() || !ServerAddress::isAllowed(url)) {
        throw InviteFailure(QStringLiteral("The server gave an address that isn't secure. "
                                           "Ask your administrator for a new invite."));
    }
    return InvitePayload::normalizeBaseUrl(baseUrl);
}

// Lets the callers dereference apiKeyId afterwards. They are coroutines, so the exception reaches
// their caller when the task is awaited.
void requireApiKey(const Deployment &deployment)
{
    if (!deployment.apiKeyId)
        throw NotEnrolledFailure();
}

// A missing "error" field or one that is not a string gives nothing, which equals no word, so
// callers can compare the result directly.
std::optional<QString> errorOf(const Json &body)
{
    const auto found = body.find("error");
    if (found == body.end() || !found->is_string())
        return std::nullopt;
    return json::toQString(*found);
}

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

} // namespace

EnrollmentService::EnrollmentService(DeploymentRegistry &registry, DeviceIdentity &identity)
    : m_registry(registry), m_identity(identity)
{
}

std::optional<QString> EnrollmentService::ownerEmail() const
{
    return m_ownerEmailProvider ? normalizedEmail(m_ownerEmailProvider()) : std::nullopt;
}

void EnrollmentService::checkSamePerson(const std::optional<QString> &email) const
{
    const auto owner = ownerEmail();
    const auto given = normalizedEmail(email);
    // Only a proven mismatch is refused: when either address is unknown, including when no owner
    // provider is set, the check passes.
    if (!owner || !given || *owner == *given)
        return;
    throw DifferentPersonFailure(kDifferentPerson, owner);
}

// Builds a record in memory only, so that apiFor() can be asked for a server before anything is
// stored. The id comes from the normalized address, so the same server gives the same id on each
// call.
Deployment EnrollmentService::provisionalFor(const QString &baseUrl, qint64 orgId, EnrollmentKind kind)
{
    Deployment deployment;
    deployment.id = QStringLiteral("provisional:") + InvitePayload::normalizeBaseUrl(baseUrl);
    deployment.baseUrl = baseUrl;
    deployment.orgIds = {orgId};
    deployment.kind = kind;
    return deployment;   // push on, no Windows Hello key, active: the record's defaults
}

QCoro::Task<InspectedInvite> EnrollmentService::inspect(InvitePayload invite)
{
    if (!invite.baseUrl) {
        const QList<Deployment> stored = m_registry.all();
        if (stored.isEmpty()) {
            throw InviteFailure(QStringLiteral("This older invite link does not say which server to use. "
                                               "Ask your administrator for a QR code."));
        }
        // The first stored deployment supplies the server, however many are stored.
        invite = invite.withBaseUrl(stored.front().baseUrl);
    }

    const auto api = m_registry.apiFor(provisionalFor(*invite.baseUrl, invite.orgId, invite.kind));
    auto fetch = api->enrollmentDetails(invite.orgId, invite.token);
    EnrollmentDetails details = co_await std::move(fetch);

    // Tested before the address is adopted, so a used or expired invite ends with its own message
    // even when the answer also carries an address.
    if (details.reason != InviteReason::ok)
        throw InviteFailure(inviteFailureText(details.reason), details.reason);
    // The server's own address replaces the one in the link once it has passed the check, and the
    // returned invite carries it on to enroll(). An empty one leaves the link's address in force.
    if (details.baseUrl && !details.baseUrl->isEmpty())
        invite = invite.withBaseUrl(allowedServerAddress(*details.baseUrl));
    co_return InspectedInvite{std::move(details), std::move(invite)};
}

QCoro::Task<EnrollmentResult> EnrollmentService::enroll(EnrollmentDetails details, InvitePayload invite,
                                                        std::optional<QString> deploymentId, StepReporter onStep)
{
    const auto report = [&onStep](EnrollmentStep step) {
        if (onStep)
            onStep(step);
    };

    report(EnrollmentStep::verifyingInvite);
    const std::optional<QString> email = firstGiven(details.email, invite.email);
    // Comes before any key is made or the server is told of the device, so a refusal here has
    // nothing to undo.
    checkSamePerson(email);

    if (!invite.baseUrl)
        throw StateError("the invite names no server");
    const QString baseUrl = InvitePayload::normalizeBaseUrl(*invite.baseUrl);
    // An invite for a server already in the registry joins that deployment and keeps its id, so
    // the key is asked for under the same id. For a new server the id given by the caller wins
    // over a fresh one, because a sign-in may already have shown the server a key made under it.
    const std::optional<Deployment> existing = m_registry.findByBaseUrl(baseUrl);
    const QString id = existing ? existing->id : deploymentId.value_or(DeploymentRegistry::newDeploymentId());

    report(EnrollmentStep::generatingKey);
    auto ensuring = m_registry.ensureKeys(id);
    const DevicePublicKey key = co_await std::move(ensuring);

    report(EnrollmentStep::registering);
    auto naming = m_identity.defaultName();
    const QString deviceName = co_await std::move(naming);
    std::optional<QString> pushToken;
    if (m_pushTokenProvider) {
        auto asking = m_pushTokenProvider();
        pushToken = co_await std::move(asking);
    }

    // For the names and the e-mail the server's details come first and the link only fills gaps;
    // for the tenant it is the other way round.
    const std::optional<QString> orgName = firstGiven(details.orgName, invite.orgName);
    const std::optional<QString> orgHost = firstGiven(details.orgHost, invite.orgHost);
    const std::optional<qint64> tenantId = invite.tenantId ? invite.tenantId : details.tenantId;
    InvitePayload registered;
    registered.token = invite.token;
    registered.orgId = invite.orgId;
    registered.kind = invite.kind;
    registered.baseUrl = baseUrl;
    registered.tenantId = tenantId;
    registered.orgName = orgName;
    registered.orgHost = orgHost;
    registered.email = email;
    // A stored deployment is reached through its own record, a new one through the record built
    // from the invite. upsert() below is given the invite's record in both cases.
    const Deployment target = existing ? *existing : registered.toDeployment(id);
    const auto api = m_registry.apiFor(target);

    auto describing = m_identity.details();
    const DeviceDetails device = co_await std::move(describing);
    auto registering = api->registerDevice(DeviceRegistration{
        .appVersion = device.appVersion,
        .deviceName = deviceName,
        .enrollmentToken = invite.token,
        .isAd = invite.kind == EnrollmentKind::ad,
        .orgId = invite.orgId,
        .osVersion = device.osVersion,
        .publicKey = key.publicKey,
        .pushToken = pushToken.value_or(QString()),
        .tenantId = tenantId,
    });
    co_await std::move(registering);

    // A registration that throws never gets this far, so the deployment is stored only after the
    // call to the server has succeeded.
    auto storing = m_registry.upsert(key, id, deviceName, registered.toDeployment(id));
    const Deployment upserted = co_await std::move(storing);
    const qint64 orgId = invite.orgId;
    // A server that already has a deployment keeps its first organisation's name there; this
    // organisation keeps its own.
    auto addingOrg = m_registry.update(upserted.id,
                                       [orgId, orgName](const Deployment &d) { return d.withOrg(orgId, orgName); });
    const Deployment stored = co_await std::move(addingOrg);

    report(EnrollmentStep::enablingPush);
    try {
        // The device is registered and stored by now: a failure here only leaves the
        // accounts for a later refresh, and must not read as a failed enrollment.
        auto listing = listAccounts(stored, orgId);
        co_await std::move(listing);
    } catch (const std::exception &error) {
        qCWarning(lcModule) << "the first listing of the accounts after enrolling failed:" << error.what();
    }

    notifyEnrolled(stored);
    // The listing may have merged a newer profile into the registry since stored was taken, so the
    // record is read again; stored serves if it is no longer there.
    co_return EnrollmentResult{m_registry.byId(stored.id).value_or(stored)};
}

// The lambda takes both values as parameters because those live in the coroutine frame; captures
// would go with the temporary lambda while the notice may still be running. The catch-all is
// needed because nobody awaits this task, so nobody else would see its exception.
void EnrollmentService::notifyEnrolled(const Deployment &deployment)
{
    if (!m_onEnrolled)
        return;
    // Not awaited: the enrollment is complete whatever the notice does.
    [](EnrolledNotice notice, Deployment enrolled) -> QCoro::Task<> {
        try {
            auto telling = notice(std::move(enrolled));
            co_await std::move(telling);
        } catch (...) {
            qCWarning(lcModule, "the notice of a new enrolment failed");
        }
    }(m_onEnrolled, deployment);
}

// Signs one request for one organisation and hands back only the answer's body. Callers that must
// tell statuses apart use signedCall() themselves.
QCoro::Task<Json> EnrollmentService::post(Deployment deployment, QString path, qint64 orgId, Json body)
{
    requireApiKey(deployment);
    const auto api = m_registry.apiFor(deployment);
    auto posting = api->signedPost(std::move(path), deployment.id, *deployment.apiKeyId, m_registry.deviceKeys(),
                                   orgId, std::move(body));
    co_return co_await std::move(posting);
}

// Asks the organisations one after another and changes the stored record only after the last has
// answered. With orgIds {3, 8}, a failure at 8 throws before the update: 3 has had the request and
// the registry keeps its old value, so a repeated call sends to both again.
QCoro::Task<Deployment> EnrollmentService::postToEveryOrg(Deployment deployment, QString path, Json body,
                                                          Change change)
{
    requireApiKey(deployment);
    for (const qint64 orgId : std::as_const(deployment.orgIds)) {
        auto posting = post(deployment, path, orgId, body);
        co_await std::move(posting);
    }
    auto updating = m_registry.update(deployment.id, std::move(change));
    co_return co_await std::move(updating);
}

// Refreshes the stored profile as well as fetching the list. The merge works on the record that
// update() passes in, not on the snapshot taken before the request.
QCoro::Task<DeviceAccounts> EnrollmentService::listAccounts(Deployment deployment, qint64 orgId)
{
    auto posting = post(deployment, QStringLiteral("/api/v1/device/accounts/list"), orgId);
    const Json body = co_await std::move(posting);
    DeviceAccounts answer = DeviceAccounts::fromJson(body);

    const DeviceProfile profile = answer.device;
    auto merging = m_registry.update(deployment.id, [profile](const Deployment &d) { return d.mergeProfile(profile); });
    co_await std::move(merging);

    for (RemoteAccount &account : answer.accounts) {
        // An account that names no organisation belongs to the one that was asked; one that names
        // its own keeps it.
        if (!account.orgId)
            account.orgId = orgId;
    }
    co_return answer;
}

QCoro::Task<ActivityPage> EnrollmentService::activity(Deployment deployment, qint64 orgId,
                                                      std::optional<QString> before, QList<QString> statuses)
{
    Json body = Json::object();
    if (before)
        body["before"] = json::toStd(*before);
    body["limit"] = 50;
    // An empty list leaves the field out of the request instead of sending an empty array.
    if (!statuses.isEmpty()) {
        Json names = Json::array();
        for (const QString &status : std::as_const(statuses))
            names.push_back(json::toStd(status));
        body["statuses"] = std::move(names);
    }
    auto posting = post(std::move(deployment), QStringLiteral("/api/v1/device/activity"), orgId, std::move(body));
    const Json answer = co_await std::move(posting);
    co_return ActivityPage::fromJson(answer);
}

QCoro::Task<QList<ActivityItem>> EnrollmentService::pendingChallenges(Deployment deployment, qint64 orgId)
{
    auto posting = post(std::move(deployment), QStringLiteral("/api/v1/device/challenges/pending"), orgId);
    const Json answer = co_await std::move(posting);
    const ActivityPage page = ActivityPage::fromJson(answer);
    QList<ActivityItem> pending;
    for (const ActivityItem &item : page.items) {
        if (item.status == ChallengeStatus::pending)
            pending.append(item);
    }
    co_return pending;
}

QCoro::Task<> EnrollmentService::unenroll(Deployment deployment, bool force)
{
    // With force, or without a key id to sign with, only the local record is removed. Otherwise a
    // failure other than DeviceRevokedFailure leaves before remove(), so the deployment stays and
    // the call can be repeated.
    if (deployment.apiKeyId && !force) {
        for (const qint64 orgId : std::as_const(deployment.orgIds)) {
            try {
                auto posting = post(deployment, QStringLiteral("/api/v1/device/unenroll"), orgId);
                co_await std::move(posting);
            } catch (const DeviceRevokedFailure &) {
                // The server has already let this device go.
            }
        }
    }
    auto removing = m_registry.remove(deployment.id);
    co_await std::move(removing);
}

QCoro::Task<Deployment> EnrollmentService::rename(Deployment deployment, QString name)
{
    auto renaming = postToEveryOrg(std::move(deployment), QStringLiteral("/api/v1/device/rename"),
                                   Json{{"deviceName", json::toStd(name)}},
                                   [name](const Deployment &d) { return d.copyWith({.deviceName = name}); });
    co_return co_await std::move(renaming);
}

QCoro::Task<Deployment> EnrollmentService::setPush(Deployment deployment, bool enabled)
{
    auto switching = postToEveryOrg(std::move(deployment), QStringLiteral("/api/v1/device/push"),
                                    Json{{"enabled", enabled}},
                                    [enabled](const Deployment &d) { return d.copyWith({.pushEnabled = enabled}); });
    co_return co_await std::move(switching);
}

QCoro::Task<TestPushResult> EnrollmentService::testPush(Deployment deployment, qint64 orgId)
{
    requireApiKey(deployment);
    const auto api = m_registry.apiFor(deployment);
    auto calling = api->signedCall(QStringLiteral("/api/v1/device/testPush"), deployment.id, *deployment.apiKeyId,
                                   m_registry.deviceKeys(), orgId);
    const ApiResult result = co_await std::move(calling);

    if (isSuccess(result.status))
        co_return TestPushResult::sent;
    switch (result.status) {
    case 409:
        // A 409 has two readings: with "push_disabled" it gives pushDisabled, with another word or
        // none it gives tokenMissing, as a 410 does.
        co_return errorOf(result.body) == QLatin1String("push_disabled") ? TestPushResult::pushDisabled
                                                                          : TestPushResult::tokenMissing;
    case 410:
        co_return TestPushResult::tokenMissing;
    case 429:
        co_return TestPushResult::tooMany;
    default:
        co_return TestPushResult::failed;
    }
}

QCoro::Task<Deployment> EnrollmentService::registerBiometricKey(Deployment deployment)
{
    requireApiKey(deployment);
    DeviceKeys &keys = m_registry.deviceKeys();
    auto checking = keys.isUsable(deployment.id, DeviceKeyKind::mfa);
    const bool usable = co_await std::move(checking);
    // An unusable key is destroyed before ensureBiometricKey() is asked, so that it is not the one
    // sent to the server. A usable key is left in place.
    if (!usable) {
        auto destroying = keys.destroy(deployment.id, DeviceKeyKind::mfa);
        co_await std::move(destroying);
    }
    auto ensuring = m_registry.ensureBiometricKey(deployment.id);
    const DevicePublicKey key = co_await std::move(ensuring);

    // The flag and the key id are set together, after every organisation has taken the public key.
    // revokeSiblings() demands both, so a first registration that fails part way still counts as
    // having no key.
    auto registering = postToEveryOrg(
        std::move(deployment), QStringLiteral("/api/v1/device/key/biometric"),
        Json{{"publicKey", json::toStd(key.publicKey)}, {"publicKeyAlg", "rsa-2048"}},
        [keyId = key.keyId](const Deployment &d) { return d.copyWith({.hasBiometricKey = true, .mfaKeyId = keyId}); });
    co_return co_await std::move(registering);
}

QCoro::Task<SiblingDevices> EnrollmentService::listSiblings(Deployment deployment, qint64 orgId)
{
    auto posting = post(std::move(deployment), QStringLiteral("/api/v1/device/siblings/list"), orgId);
    const Json answer = co_await std::move(posting);
    co_return SiblingDevices::fromJson(answer);
}

QCoro::Task<SiblingRevokeResult> EnrollmentService::revokeSiblings(Deployment deployment, qint64 orgId,
                                                                   std::optional<qint64> deviceId)
{
    requireApiKey(deployment);
    // Answered without a request to the server, since both calls below sign with the biometric key
    // as well.
    if (!deployment.mfaKeyId || !deployment.hasBiometricKey)
        co_return SiblingRevokeResult::biometricRequired;

    const auto api = m_registry.apiFor(deployment);
    // With a device id one sibling is signed out, without one all the others.
    auto calling = deviceId
        ? api->signedCall(QStringLiteral("/api/v1/device/siblings/revoke"), deployment.id, *deployment.apiKeyId,
                          m_registry.deviceKeys(), orgId, Json{{"deviceId", *deviceId}}, deployment.mfaKeyId,
                          QStringLiteral("Sign out that phone"))
        : api->signedCall(QStringLiteral("/api/v1/device/siblings/revokeOthers"), deployment.id,
                          *deployment.apiKeyId, m_registry.deviceKeys(), orgId, Json::object(), deployment.mfaKeyId,
                          QStringLiteral("Sign out your other phones"));
    const ApiResult result = co_await std::move(calling);

    const auto error = errorOf(result.body);
    if (isSuccess(result.status))
        co_return SiblingRevokeResult::done;
    switch (result.status) {
    case 400:
        co_return SiblingRevokeResult::isThisPhone;
    case 403:
        co_return error == QLatin1String("biometric_invalid") ? SiblingRevokeResult::biometricInvalid
                                                              : SiblingRevokeResult::biometricRequired;
    case 404:
        co_return SiblingRevokeResult::notFound;
    default:
        // Statuses without a result of their own are thrown: a 500 with no error word reads "HTTP
        // 500", and one with a word shows that word.
        throw ServerFailure(error.value_or(QStringLiteral("HTTP ") + QString::number(result.status)), result.status);
    }
}

} // namespace quillmar
