#pragma once

#include "models/challenge_model.h"

#include "support/device_stack.h"
#include "support/fake_org_server.h"
#include "support/fake_push_challenges.h"
#include "support/run_task.h"

#include <QList>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace quillmar {

// Phases by their index in failure messages.
inline void PrintTo(SheetPhase phase, std::ostream *out)
{
    *out << "SheetPhase " << int(phase);
}

} // namespace quillmar

namespace quillmar::test {

// A ChallengeModel over real device keys (the host's side and Windows Hello faked with real
// keys), a real registry and server client, and an organisation server on 127.0.0.1 that holds
// the requests and verifies every signature. Device and server share one clock.
class ChallengeFixture : public ::testing::Test, protected DeviceStack {
protected:
    static constexpr qint64 orgId = 7;

    ChallengeFixture()
    {
        QObject::connect(&model, &ChallengeModel::changed, [this] { phases.append(model.phase()); });
    }

    // An enrolled deployment on the fake server; with a Windows Hello key when asked.
    Deployment enroll(bool withHelloKey = false, std::optional<QString> baseUrl = std::nullopt)
    {
        const QString id = DeploymentRegistry::newDeploymentId();
        const DevicePublicKey key = runTask(registry.ensureKeys(id));
        server.trustDeviceKey(key.publicKey);
        InvitePayload invite;
        invite.token = QStringLiteral("invite");
        invite.orgId = orgId;
        invite.kind = EnrollmentKind::platform;
        invite.baseUrl = baseUrl.value_or(server.baseUrl());
        Deployment deployment = runTask(registry.upsert(key, id, QStringLiteral("Desk"), invite.toDeployment(id)));
        if (!withHelloKey)
            return deployment;
        const DevicePublicKey hello = runTask(registry.ensureBiometricKey(id));
        server.trustUserVerificationKey(key.keyId, hello.publicKey);
        return runTask(registry.update(id, [&](const Deployment &old) {
            return old.copyWith({.hasBiometricKey = true, .mfaKeyId = hello.keyId});
        }));
    }

    // A pending request as the server describes it, expiring after the given seconds.
    Json pendingChallenge(qint64 secondsLeft = 60) const
    {
        return {
            {"status", "pending"},
            {"ttlSeconds", 60},
            {"secondsRemaining", secondsLeft},
            {"expiresAt", clock.now().addSecs(secondsLeft).toString(Qt::ISODate).toStdString()},
            {"requester", "ana@acme.test"},
            {"resource", {{"name", "vpn-gw"}, {"type", "VPN"}}},
            {"risk", {{"level", "LOW"}, {"reasons", Json::array()}}},
        };
    }

    PushEnvelope envelopeFor(const QString &challengeId, const QString &flow = QStringLiteral("push")) const
    {
        PushEnvelope envelope;
        envelope.challengeId = challengeId;
        envelope.flow = flow;
        envelope.orgId = orgId;
        envelope.fetchToken = QStringLiteral("token-") + challengeId;
        envelope.baseUrl = server.baseUrl();
        return envelope;
    }

    // Puts a pending request on the server and opens it from its push.
    void openPushed(const QString &challengeId, Json challenge, const QString &flow = QStringLiteral("push"),
                    std::optional<qint64> shownNumber = std::nullopt)
    {
        requests.add(challengeId, QStringLiteral("token-") + challengeId, std::move(challenge), shownNumber);
        runTask(model.present(envelopeFor(challengeId, flow)));
    }

    // The same request from the deployment's pending list, held by the server as well.
    void openFromPendingList(const Deployment &deployment, const QString &challengeId, qint64 secondsLeft = 60)
    {
        requests.add(challengeId, QString(), pendingChallenge(secondsLeft));
        ActivityItem item;
        item.challengeId = challengeId;
        item.flow = QStringLiteral("push");
        item.status = ChallengeStatus::pending;
        item.email = QStringLiteral("ana@acme.test");
        item.expiresAt = clock.now().addSecs(secondsLeft);
        runTask(model.presentPending(deployment, orgId, item));
    }

    // Puts the open request away, as its outcome's button does.
    void closeOpen()
    {
        ASSERT_TRUE(model.isActive());
        model.close(model.envelope()->challengeId);
    }

    const ReceivedRequest *lastAnswer() const
    {
        const ReceivedRequest *push = server.last(QStringLiteral("/authentication/push/respond"));
        return push ? push : server.last(QStringLiteral("/ad/RespondMFAChallenge"));
    }

    int answersSent() const
    {
        return server.count(QStringLiteral("/authentication/push/respond"))
               + server.count(QStringLiteral("/ad/RespondMFAChallenge"));
    }

    FakeOrgServer server{clock};
    FakePushChallenges requests{server};
    ChallengeModel model{registry, enrollment};
    QList<SheetPhase> phases;   // the phase at every notification
};

} // namespace quillmar::test
