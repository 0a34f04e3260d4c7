#pragma once

#include "api/server_records.h"
#include "enrollment/device_identity.h"
#include "enrollment/invite_payload.h"
#include "enrollment/sibling_devices.h"
#include "state/deployment.h"
#include "state/deployment_registry.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace quillmar {

// The progress of an enrollment, in the order the registering screen shows it.
enum class EnrollmentStep { verifyingInvite, generatingKey, registering, enablingPush };

struct EnrollmentResult {
    Deployment deployment;   // as stored after the enrollment
};

// An invite the server accepted, with the base URL the enrollment will use.
struct InspectedInvite {
    EnrollmentDetails details;
    InvitePayload invite;
};

enum class TestPushResult { sent, pushDisabled, tokenMissing, tooMany, failed };

enum class SiblingRevokeResult { done, biometricRequired, biometricInvalid, isThisPhone, notFound };

// Makes this computer a device of one person on an organisation server, and makes the
// device-signed calls of every enrolled deployment. Each server call goes through the
// registry's client of that server.
class EnrollmentService {
public:
    using PushTokenProvider = std::function<QCoro::Task<std::optional<QString>>()>;
    using OwnerEmailProvider = std::function<std::optional<QString>()>;
    using EnrolledNotice = std::function<QCoro::Task<>(Deployment)>;
    using StepReporter = std::function<void(EnrollmentStep)>;

    EnrollmentService(DeploymentRegistry &registry, DeviceIdentity &identity);
    EnrollmentService(const EnrollmentService &) = delete;
    EnrollmentService &operator=(const EnrollmentService &) = delete;

    // Set by the composition root once the services they come from exist.
    void setPushTokenProvider(PushTokenProvider provider) { m_pushTokenProvider = std::move(provider); }
    void setOwnerEmailProvider(OwnerEmailProvider provider) { m_ownerEmailProvider = std::move(provider); }
    void setOnEnrolled(EnrolledNotice notice) { m_onEnrolled = std::move(notice); }

    DeploymentRegistry &registry() const { return m_registry; }
    DeviceIdentity &identity() const { return m_identity; }

    // The person this computer already serves, trimmed and lower-cased; nothing when unknown.
    std::optional<QString> ownerEmail() const;
    // Throws DifferentPersonFailure when the e-mail is not the one this computer serves.
    void checkSamePerson(const std::optional<QString> &email) const;
    // An unstored deployment whose id names the server, for the registry's client of a server
    // not enrolled yet. Throws FormatError when the base URL is no URL.
    static Deployment provisionalFor(const QString &baseUrl, qint64 orgId = 0,
                                     EnrollmentKind kind = EnrollmentKind::platform);

    // Asks the server about the invite; throws InviteFailure unless it is usable.
    QCoro::Task<InspectedInvite> inspect(InvitePayload invite);
    QCoro::Task<EnrollmentResult> enroll(EnrollmentDetails details, InvitePayload invite,
                                         std::optional<QString> deploymentId = std::nullopt,
                                         StepReporter onStep = {});

    // The device API of an enrolled deployment. Each throws NotEnrolledFailure for a
    // deployment without an api key, before any request.
    QCoro::Task<DeviceAccounts> listAccounts(Deployment deployment, qint64 orgId);
    QCoro::Task<ActivityPage> activity(Deployment deployment, qint64 orgId, std::optional<QString> before,
                                       QList<QString> statuses);
    QCoro::Task<QList<ActivityItem>> pendingChallenges(Deployment deployment, qint64 orgId);
    // Without an api key, or with force, only removes the deployment here.
    QCoro::Task<> unenroll(Deployment deployment, bool force = false);
    QCoro::Task<Deployment> rename(Deployment deployment, QString name);
    QCoro::Task<Deployment> setPush(Deployment deployment, bool enabled);
    QCoro::Task<TestPushResult> testPush(Deployment deployment, qint64 orgId);
    QCoro::Task<Deployment> registerBiometricKey(Deployment deployment);
    QCoro::Task<SiblingDevices> listSiblings(Deployment deployment, qint64 orgId);
    // Without a device, signs out every other device of the person.
    QCoro::Task<SiblingRevokeResult> revokeSiblings(Deployment deployment, qint64 orgId,
                                                    std::optional<qint64> deviceId);

private:
    using Change = DeploymentRegistry::Change;

    QCoro::Task<Json> post(Deployment deployment, QString path, qint64 orgId, Json body = Json::object());
    // The same request for every org of the deployment in turn; the stored deployment changes
    // only when all of them succeeded.
    QCoro::Task<Deployment> postToEveryOrg(Deployment deployment, QString path, Json body, Change change);
    void notifyEnrolled(const Deployment &deployment);

    DeploymentRegistry &m_registry;
    DeviceIdentity &m_identity;
    PushTokenProvider m_pushTokenProvider;
    OwnerEmailProvider m_ownerEmailProvider;
    EnrolledNotice m_onEnrolled;
};

} // namespace quillmar
