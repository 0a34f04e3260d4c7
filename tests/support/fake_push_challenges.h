#pragma once

#include "fake_org_server.h"

#include <QHash>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace quillmar::test {

// The push requests a FakeOrgServer holds. Like a real server it hands a request out only
// for its fetch token, accepts only answers whose signed text verifies with a key it knows,
// takes one answer per request, and denies an approval whose number is not the one shown.
class FakePushChallenges {
public:
    explicit FakePushChallenges(FakeOrgServer &server);

    // A pending request as getChallenge describes it; "status" is kept up to date.
    void add(const QString &challengeId, const QString &fetchToken, nlohmann::ordered_json challenge,
             std::optional<qint64> shownNumber = std::nullopt);
    // "pending", "approved" or "denied"; empty for a request the server does not hold.
    QString status(const QString &challengeId) const;

private:
    struct Entry {
        QString fetchToken;
        nlohmann::ordered_json challenge;
        std::optional<qint64> shownNumber;
    };

    ServerAnswer fetch(const ReceivedRequest &request) const;
    ServerAnswer answer(const ReceivedRequest &request);

    QHash<QString, Entry> m_entries;
};

} // namespace quillmar::test
