#pragma once

#include "api/clock.h"
#include "enrollment/app_sign_in.h"
#include "enrollment/enrollment_service.h"
#include "enrollment/pending_org_sign_in.h"
#include "enrollment/sign_in_step.h"
#include "platform/protected_storage.h"
#include "state/deployment_registry.h"
#include "state/secure_json_store.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <exception>
#include <memory>
#include <optional>

namespace quillmar {

// The server would be reached over plain http, which the person has not agreed to yet.
class CleartextConfirmationNeeded : public std::exception {
public:
    explicit CleartextConfirmationNeeded(QString host) : m_host(std::move(host)) {}

    const QString &host() const { return m_host; }
    const char *what() const noexcept override { return "cleartext confirmation needed"; }

private:
    QString m_host;
};

// A browser sign-in that came back: the conversation it continues and its first answer.
struct OrgSignInCompletion {
    std::shared_ptr<AppSignIn> flow;
    SignInStep step;
};

// Adds this computer through the organisation server's own sign-in page in the browser
// (PKCE, S256). One sign-in is pending at a time; it is kept in protected storage for 15
// minutes, so that a callback that starts the program again still finds it.
class OrgSignIn {
public:
    static inline const QString storageKey = QStringLiteral("pending_org_signin_v1");

    OrgSignIn(DeploymentRegistry &registry, EnrollmentService &enrollment, platform::ProtectedStorage &storage,
              const Clock &clock);

    // The sign-in page to open in the browser. Throws SignInFailure, and
    // CleartextConfirmationNeeded for an http server unless allowCleartext.
    QCoro::Task<QUrl> start(QString address, bool allowCleartext = false);
    // Throws SignInFailure, and whatever the code exchange throws.
    QCoro::Task<OrgSignInCompletion> complete(QUrl uri);
    void cancel();
    // Whether expired or not.
    std::optional<PendingOrgSignIn> pending() const;
    // Whether the callback answers the sign-in now pending: one is, it has not expired, and the
    // callback carries its state.
    bool answersPending(const QUrl &callback) const;

    // The host, and the port unless it is a default one; nothing for anything that is not an
    // organisation address.
    static std::optional<QString> normalizeOrgAddress(const QString &text);
    static QString challengeFor(const QString &verifier);

private:
    DeploymentRegistry &m_registry;
    EnrollmentService &m_enrollment;
    SecureJsonStore m_store;
    const Clock &m_clock;
};

} // namespace quillmar
