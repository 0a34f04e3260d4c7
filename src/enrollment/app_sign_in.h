#pragma once

#include "api/quillmar_api.h"
#include "enrollment/enrollment_service.h"
#include "enrollment/sign_in_failure.h"
#include "enrollment/sign_in_step.h"
#include "state/deployment_registry.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace quillmar {

// One conversation with one server that adds this computer by e-mail and password, or
// finishes a browser sign-in: each step answers a SignInStep or throws SignInFailure, and a
// token ends in an enrollment. The password is not kept, and neither it nor the login ticket
// is written anywhere.
class AppSignIn {
public:
    // The caller keeps the object alive while any of its steps runs.
    AppSignIn(DeploymentRegistry &registry, EnrollmentService &enrollment, const QString &typedServer);
    AppSignIn(const AppSignIn &) = delete;
    AppSignIn &operator=(const AppSignIn &) = delete;

    // A typed address as a base URL: https unless http was typed for a host that may use it.
    static QString normalizeServer(const QString &text);
    // The text a sign-in screen shows for any failure of a step.
    static QString describe(const std::exception_ptr &error);

    const QString &server() const { return m_server; }
    const std::optional<SignInOrg> &org() const { return m_org; }
    const std::optional<QString> &email() const { return m_email; }

    QCoro::Task<QList<SignInOrg>> findOrgs(QString email);
    QCoro::Task<SignInStep> signIn(QString deviceName, QString email, SignInOrg org, QString password);
    QCoro::Task<SignInStep> verifyCode(QString code);
    QCoro::Task<SignInStep> sendCode();
    QCoro::Task<SignInStep> removeDevice(qint64 deviceId);
    QCoro::Task<SignInStep> poll();
    // The code a browser sign-in brought back, exchanged for the device's admission.
    QCoro::Task<SignInStep> exchange(QString code, QString codeVerifier, QString deviceName);
    QCoro::Task<EnrollmentResult> finish(SignInToken token);
    QCoro::Task<> resetPassword(SignInOrg org, QString email);

private:
    std::shared_ptr<QuillmarApi> api();
    void checkSamePerson();
    // The deployment id the key is made for, chosen once so that the key the server saw is
    // the one the enrolled deployment signs with.
    QCoro::Task<DevicePublicKey> ensureKey();
    QCoro::Task<SignInStep> step(Json body);
    SignInStep interpret(int status, const Json &answer);

    DeploymentRegistry &m_registry;
    EnrollmentService &m_enrollment;
    QString m_server;
    std::optional<SignInOrg> m_org;
    std::optional<QString> m_email;
    std::optional<QString> m_loginTicket;
    std::optional<QString> m_deploymentId;
    std::optional<Deployment> m_provisional;
};

} // namespace quillmar
