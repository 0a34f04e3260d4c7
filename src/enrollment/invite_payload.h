#pragma once

#include "api/clock.h"
#include "state/deployment.h"
#include "state/enrollment_kind.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <stdexcept>

namespace quillmar {

enum class InviteProblem { notAnInvite, malformed, expired, insecureBaseUrl };

// Why a text is no usable invite. Its text form is "InviteException(<problem>: <detail>)";
// screens show their own sentence per problem instead.
class InviteException : public std::runtime_error {
public:
    explicit InviteException(InviteProblem problem, std::optional<QString> detail = std::nullopt);

    InviteProblem problem() const { return m_problem; }
    const std::optional<QString> &detail() const { return m_detail; }
    QString toString() const;

private:
    InviteProblem m_problem;
    std::optional<QString> m_detail;
};

// A parsed invite: which server, which organisation, and the one-time enrollment token.
struct InvitePayload {
    QString token;
    qint64 orgId = 0;
    EnrollmentKind kind = EnrollmentKind::ad;
    std::optional<QString> baseUrl;   // normalised; nothing for the older links
    std::optional<qint64> tenantId;
    std::optional<QString> orgName;
    std::optional<QString> orgHost;
    std::optional<QString> email;
    std::optional<QDateTime> expiresAt;

    // A "quillmar" link or a bare compact invite. Throws InviteException; a present "k", "n",
    // "h" or "e" of another JSON type than text throws JsonTypeError.
    static InvitePayload parse(const QString &text, const Clock &clock = SystemClock());
    // Nothing where parse throws InviteException; other failures pass through.
    static std::optional<InvitePayload> tryParse(const QString &text, const Clock &clock = SystemClock());

    // The one normalisation under which two base URLs name the same server.
    // Throws FormatError when the text is not a URL.
    static QString normalizeBaseUrl(const QString &text);
    // base64url with or without padding ("+" and "/" accepted too); throws FormatError.
    static QByteArray decodeBase64Url(const QString &text);

    // A copy with the base URL replaced as given, not normalised.
    InvitePayload withBaseUrl(std::optional<QString> url) const;
    // The deployment this invite describes before it is registered.
    Deployment toDeployment(const QString &id) const;
    // Judged on the device's clock, not the server's.
    bool isExpired(const Clock &clock = SystemClock()) const;

    friend bool operator==(const InvitePayload &, const InvitePayload &) = default;
};

} // namespace quillmar
