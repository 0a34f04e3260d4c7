#pragma once

#include "api/challenge.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace quillmar {

// One entry of the approval history or of the pending list.
struct ActivityItem {
    QString challengeId{};
    QString flow = QStringLiteral("ad");
    ChallengeStatus status = ChallengeStatus::unknown;
    std::optional<QString> email{};
    ResolutionSource resolutionSource = ResolutionSource::unknown;
    std::optional<ChallengeResource> resource{};
    std::optional<ChallengeLocation> location{};
    ChallengeRisk risk = ChallengeRisk::unknown;
    QList<QString> reasons{};
    std::optional<QString> bindingMessage{};
    std::optional<QDateTime> createdAt{};
    std::optional<QDateTime> respondedAt{};
    std::optional<QDateTime> expiresAt{};

    // The resource type and location, else the e-mail.
    QString subtitle() const;

    static ActivityItem fromJson(const Json &object);
};

struct ActivityPage {
    QList<ActivityItem> items{};
    std::optional<QString> nextCursor{};   // nothing: no further page

    static ActivityPage fromJson(const Json &object);
};

} // namespace quillmar
