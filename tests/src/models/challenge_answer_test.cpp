#include "challenge_fixture.h"

#include "crypto/signing_texts.h"
#include "platform/hello_signing_keys.h"

#include <QCoroSignal>
#include <QSignalSpy>

namespace quillmar {
namespace {

using platform::HelloError;
using platform::HelloErrorKind;
using test::runTask;
using test::ServerAnswer;

const QString respondPath = QStringLiteral("/authentication/push/respond");
const QString getChallengePath = QStringLiteral("/authentication/push/getChallenge");
const QString biometricKeyPath = QStringLiteral("/api/v1/device/key/biometric");

// Holds a coroutine until the test lets it go, so a test can act while an answer is under way.
class Gate : public QObject {
    Q_OBJECT

public:
    QCoro::Task<> passed()
    {
        if (!m_open)
            co_await qCoro(this, &Gate::opened);
    }
    void open()
    {
        m_open = true;
        emit opened();
    }

signals:
    void opened();

private:
    bool m_open = false;
};

class ChallengeAnswerTest : public test::ChallengeFixture {
protected:
    void SetUp() override
    {
        server.answer(biometricKeyPath, ServerAnswer{});
        model.setApprovalBiometricEnabled([this] { return approvalBiometric; });
        model.setApprovalPrompt([this]() -> QCoro::Task<BiometricResult> {
            ++prompts;
            if (promptGate)
                co_await promptGate->passed();
            co_return promptResult;
        });
    }

    Json answerBody() const
    {
        const test::ReceivedRequest *answer = lastAnswer();
        return answer ? answer->json() : Json();
    }

    bool approvalPrompted() const { return prompts > 0; }

    Json uvChallenge() const
    {
        Json challenge = pendingChallenge();
        challenge["requireBiometric"] = true;
        return challenge;
    }

    bool approvalBiometric = false;
    BiometricResult promptResult = BiometricResult::success;
    Gate *promptGate = nullptr;
    int prompts = 0;
};

TEST_F(ChallengeAnswerTest, AnApprovalIsSignedWithTheDeviceKeyAndAcceptedByTheServer)
{
    const Deployment deployment = enroll();
    openPushed(QStringLiteral("c1"), pendingChallenge());
    phases.clear();

    runTask(model.approve());

    EXPECT_EQ(requests.status(QStringLiteral("c1")), "approved");
    // The sheet shows the answer going out before it shows the outcome.
    ASSERT_TRUE(phases.contains(SheetPhase::submitting));
    EXPECT_FALSE(phases.contains(SheetPhase::verifying));
    EXPECT_EQ(phases.last(), SheetPhase::done);
    EXPECT_EQ(model.challenge()->status, ChallengeStatus::approved);
    EXPECT_FALSE(model.ticking());
    const Json body = answerBody();
    EXPECT_EQ(body["challengeId"], "c1");
    EXPECT_EQ(body["approved"], true);
    EXPECT_EQ(body["signatureVersion"], 2);
    EXPECT_FALSE(body.contains("matchChoice"));
    EXPECT_EQ(body["userVerified"], false);
    EXPECT_EQ(body["keyId"], deployment.apiKeyId->toStdString());
    EXPECT_EQ(body["signedAt"], Signing::rfc3339(clock.now()).toStdString());
    EXPECT_TRUE(server.answerSignatureValid(*lastAnswer()));
}

TEST_F(ChallengeAnswerTest, ANumberMatchingApprovalSendsTheVersion3Text)
{
    enroll();
    Json challenge = pendingChallenge();
    challenge["matchChoices"] = {12, 42, 83};
    openPushed(QStringLiteral("4711"), challenge, QStringLiteral("ad"), 42);

    runTask(model.approve(42));

    EXPECT_EQ(requests.status(QStringLiteral("4711")), "approved");
    const test::ReceivedRequest *answer = server.last(QStringLiteral("/ad/RespondMFAChallenge"));
    ASSERT_NE(answer, nullptr);
    const Json body = answer->json();
    EXPECT_EQ(body["adChallengeId"], 4711);
    EXPECT_EQ(body["orgId"], orgId);
    EXPECT_EQ(body["signatureVersion"], 3);
    EXPECT_EQ(body["matchChoice"], 42);
    EXPECT_TRUE(server.answerSignatureValid(*answer));
    EXPECT_EQ(model.phase(), SheetPhase::done);
}

TEST_F(ChallengeAnswerTest, NumberMatchingNeedsANumberToApproveButNoneToDeny)
{
    enroll();
    Json challenge = pendingChallenge();
    challenge["matchChoices"] = {12, 42, 83};
    openPushed(QStringLiteral("c1"), challenge, QStringLiteral("push"), 42);
    QSignalSpy changes(&model, &ChallengeModel::changed);

    runTask(model.approve());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(answersSent(), 0);
    EXPECT_EQ(model.phase(), SheetPhase::ready);

    runTask(model.deny());
    EXPECT_EQ(requests.status(QStringLiteral("c1")), "denied");
    EXPECT_EQ(answerBody()["approved"], false);
    EXPECT_EQ(answerBody()["signatureVersion"], 2);
    EXPECT_EQ(model.challenge()->status, ChallengeStatus::denied);
}

TEST_F(ChallengeAnswerTest, AWrongNumberEndsTheRequestDenied)
{
    enroll();
    Json challenge = pendingChallenge();
    challenge["matchChoices"] = {12, 42, 83};
    openPushed(QStringLiteral("c1"), challenge, QStringLiteral("push"), 42);

    runTask(model.approve(12));

    EXPECT_EQ(requests.status(QStringLiteral("c1")), "denied");
    EXPECT_EQ(model.phase(), SheetPhase::done);
    EXPECT_TRUE(model.wrongNumber());
    EXPECT_EQ(model.challenge()->status, ChallengeStatus::denied);
}

TEST_F(ChallengeAnswerTest, EachServerVerdictHasItsOutcome)
{
    enroll();
    Json approvedLater = pendingChallenge();
    approvedLater["status"] = "approved";
    const struct {
        const char *name;
        ServerAnswer answer;
        std::optional<ServerAnswer> refetch;
        SheetPhase phase;
        std::optional<ChallengeStatus> status;   // of the challenge afterwards
        std::optional<QString> error;
    } rows[] = {
        {"already answered: the status is fetched again", ServerAnswer::json(409, {{"error", "already answered"}}),
         ServerAnswer::json(200, approvedLater), SheetPhase::done, ChallengeStatus::approved, std::nullopt},
        {"already answered, and the refetch fails", ServerAnswer::json(409, Json::object()),
         ServerAnswer::json(500, Json::object()), SheetPhase::done, ChallengeStatus::pending, std::nullopt},
        {"expired", ServerAnswer::json(400, {{"error", "challenge expired"}}), std::nullopt, SheetPhase::done,
         ChallengeStatus::expired, std::nullopt},
        {"number matching required", ServerAnswer::json(400, {{"error", "number matching required"}}), std::nullopt,
         SheetPhase::ready, ChallengeStatus::pending,
         QStringLiteral("This sign-in uses number matching. Approve it from its notification.")},
        {"unauthorised", ServerAnswer::json(401, {{"error", "nope"}}), std::nullopt, SheetPhase::ready,
         ChallengeStatus::pending, QStringLiteral("The server rejected this response. It may have already been handled.")},
        {"server failure", ServerAnswer::json(502, {{"error", "gateway down"}}), std::nullopt, SheetPhase::ready,
         ChallengeStatus::pending, QStringLiteral("gateway down")},
    };
    int n = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString id = QStringLiteral("v%1").arg(++n);
        openPushed(id, pendingChallenge());
        server.answerOnce(respondPath, row.answer);
        if (row.refetch)
            server.answerOnce(getChallengePath, *row.refetch);

        runTask(model.approve());

        EXPECT_EQ(model.phase(), row.phase);
        EXPECT_EQ(model.challenge()->status, row.status);
        EXPECT_EQ(model.error(), row.error);
        EXPECT_EQ(model.ticking(), row.phase == SheetPhase::ready);
        closeOpen();
    }
}

TEST_F(ChallengeAnswerTest, AnAlreadyAnsweredPendingListRequestShowsAsAlreadyHandled)
{
    const Deployment deployment = enroll();
    openFromPendingList(deployment, QStringLiteral("c1"));
    server.answerOnce(respondPath, ServerAnswer::json(409, Json::object()));

    runTask(model.approve());

    EXPECT_EQ(model.phase(), SheetPhase::done);
    EXPECT_EQ(model.challenge()->status, ChallengeStatus::unknown);
    EXPECT_EQ(server.count(getChallengePath), 0);
}

TEST_F(ChallengeAnswerTest, AUserVerifiedApprovalIsSignedWithTheWindowsHelloKey)
{
    const Deployment deployment = enroll(true);
    approvalBiometric = true;
    openPushed(QStringLiteral("c1"), uvChallenge());
    phases.clear();

    runTask(model.approve());

    EXPECT_EQ(requests.status(QStringLiteral("c1")), "approved");
    // The person is asked to verify before the answer goes out.
    ASSERT_TRUE(phases.contains(SheetPhase::verifying));
    ASSERT_TRUE(phases.contains(SheetPhase::submitting));
    EXPECT_LT(phases.lastIndexOf(SheetPhase::verifying), phases.indexOf(SheetPhase::submitting));
    EXPECT_EQ(phases.last(), SheetPhase::done);
    EXPECT_EQ(answerBody()["userVerified"], true);
    EXPECT_EQ(answerBody()["keyId"], deployment.mfaKeyId->toStdString());
    EXPECT_FALSE(approvalPrompted());   // the Windows Hello key's own prompt verifies
    EXPECT_EQ(hello.prompts, QStringList{"Approve vpn-gw"});
}

TEST_F(ChallengeAnswerTest, AWindowsHelloKeyThatIsGoneIsRegisteredAnewFirst)
{
    const Deployment deployment = enroll(true);
    runTask(deviceKeys.destroy(deployment.id, DeviceKeyKind::mfa));
    openPushed(QStringLiteral("c1"), uvChallenge());

    runTask(model.approve());

    EXPECT_EQ(server.count(biometricKeyPath), 1);
    ASSERT_TRUE(model.deployment()->mfaKeyId);
    EXPECT_NE(model.deployment()->mfaKeyId, deployment.mfaKeyId);
    EXPECT_EQ(registry.byId(deployment.id)->mfaKeyId, model.deployment()->mfaKeyId);
    EXPECT_EQ(answerBody()["keyId"], model.deployment()->mfaKeyId->toStdString());
    EXPECT_EQ(answerBody()["userVerified"], true);
    EXPECT_EQ(requests.status(QStringLiteral("c1")), "approved");
}

TEST_F(ChallengeAnswerTest, CancellingWindowsHelloDuringTheKeyRegistrationSendsNothing)
{
    const Deployment deployment = enroll(true);
    runTask(deviceKeys.destroy(deployment.id, DeviceKeyKind::mfa));
    hello.createError = HelloError{HelloErrorKind::userCancelled, QStringLiteral("cancelled")};
    openPushed(QStringLiteral("c1"), uvChallenge());

    runTask(model.approve());

    EXPECT_EQ(model.phase(), SheetPhase::ready);
    EXPECT_EQ(model.error(), "Not confirmed. Try again.");
    EXPECT_EQ(answersSent(), 0);
    EXPECT_FALSE(keyHost.calls.contains(QStringLiteral("sign ") + deviceKeyAlias(deployment.id, DeviceKeyKind::api)));
}

TEST_F(ChallengeAnswerTest, AFailedKeyRegistrationFallsBackToTheDeviceKeyAfterTheApprovalPrompt)
{
    const struct {
        const char *name;
        bool approvalBiometric;
        BiometricResult prompt;
        bool sent;
    } rows[] = {
        {"setting off: no prompt", false, BiometricResult::failed, true},
        {"setting on, user verified", true, BiometricResult::success, true},
        {"setting on, user declined", true, BiometricResult::failed, false},
    };
    const Deployment deployment = enroll(true);
    int n = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        runTask(deviceKeys.destroy(deployment.id, DeviceKeyKind::mfa));
        server.answerOnce(biometricKeyPath, ServerAnswer::json(500, {{"error", "boom"}}));
        approvalBiometric = row.approvalBiometric;
        promptResult = row.prompt;
        prompts = 0;
        const QString id = QStringLiteral("k%1").arg(++n);
        openPushed(id, uvChallenge());
        const int before = answersSent();

        runTask(model.approve());

        EXPECT_EQ(prompts, row.approvalBiometric ? 1 : 0);
        EXPECT_EQ(answersSent() - before, row.sent ? 1 : 0);
        if (row.sent) {
            EXPECT_EQ(answerBody()["keyId"], deployment.apiKeyId->toStdString());
            EXPECT_EQ(answerBody()["userVerified"], false);
            EXPECT_EQ(requests.status(id), "approved");
        } else {
            EXPECT_EQ(model.phase(), SheetPhase::ready);
            EXPECT_EQ(model.error(), "Not approved. Confirm with your fingerprint or face to approve.");
        }
        closeOpen();
    }
}

TEST_F(ChallengeAnswerTest, TheApprovalPromptGuardsApprovalsOnly)
{
    enroll();
    approvalBiometric = true;
    const struct {
        const char *name;
        BiometricResult result;
        bool promptSet;
        std::optional<QString> error;
    } rows[] = {
        {"verified", BiometricResult::success, true, std::nullopt},
        {"refused", BiometricResult::failed, true,
         QStringLiteral("Not approved. Confirm with your fingerprint or face to approve.")},
        {"no screen lock", BiometricResult::unavailable, true,
         QStringLiteral("This computer has no screen lock to confirm with. Set one up, or turn off Biometric for "
                        "approval in Settings.")},
        {"no prompt set", BiometricResult::success, false,
         QStringLiteral("This computer has no screen lock to confirm with. Set one up, or turn off Biometric for "
                        "approval in Settings.")},
    };
    int n = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        promptResult = row.result;
        if (!row.promptSet)
            model.setApprovalPrompt({});
        const QString id = QStringLiteral("a%1").arg(++n);
        openPushed(id, pendingChallenge());
        const int signaturesBefore = int(keyHost.calls.filter(QStringLiteral("sign ")).size());

        runTask(model.approve());

        EXPECT_EQ(model.error(), row.error);
        const bool sent = !row.error;
        EXPECT_EQ(requests.status(id), sent ? "approved" : "pending");
        // A declined approval is never even signed.
        EXPECT_EQ(int(keyHost.calls.filter(QStringLiteral("sign ")).size()) - signaturesBefore, sent ? 1 : 0);
        EXPECT_EQ(model.phase(), sent ? SheetPhase::done : SheetPhase::ready);
        closeOpen();
    }

    // Tapping again after a refusal asks again and clears the refusal's text.
    model.setApprovalPrompt([this]() -> QCoro::Task<BiometricResult> {
        ++prompts;
        co_return promptResult;
    });
    openPushed(QStringLiteral("again"), pendingChallenge());
    promptResult = BiometricResult::failed;
    runTask(model.approve());
    ASSERT_TRUE(model.error());
    promptResult = BiometricResult::success;
    runTask(model.approve());
    EXPECT_EQ(model.error(), std::nullopt);
    EXPECT_EQ(requests.status(QStringLiteral("again")), "approved");
    closeOpen();

    prompts = 0;
    openPushed(QStringLiteral("d1"), pendingChallenge());
    runTask(model.deny());
    EXPECT_EQ(prompts, 0);
    EXPECT_EQ(requests.status(QStringLiteral("d1")), "denied");
}

TEST_F(ChallengeAnswerTest, SigningFailuresKeepTheRequestAnswerable)
{
    enroll(true);
    const struct {
        const char *name;
        HelloErrorKind kind;
        QString error;
    } rows[] = {
        {"cancelled", HelloErrorKind::userCancelled, "Not confirmed. Try again."},
        {"key invalidated", HelloErrorKind::keyInvalidated, "Your biometric key changed. Try again."},
        {"other", HelloErrorKind::lockedOut, "Could not sign this response."},
    };
    int n = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        hello.signError = HelloError{row.kind, QStringLiteral("refused")};
        openPushed(QStringLiteral("s%1").arg(++n), uvChallenge());

        runTask(model.approve());

        EXPECT_EQ(model.phase(), SheetPhase::ready);
        EXPECT_EQ(model.error(), row.error);
        EXPECT_TRUE(model.ticking());
        closeOpen();
    }
    EXPECT_EQ(answersSent(), 0);

    hello.signError.reset();
    openPushed(QStringLiteral("s9"), uvChallenge());
    keyHost.failures.insert(QStringLiteral("sign"), engine::MethodError{QStringLiteral("sign_failed"), QStringLiteral("no"), {}});
    runTask(model.deny());   // a denial signs with the device key
    EXPECT_EQ(model.error(), "Could not sign this response.");
}

TEST_F(ChallengeAnswerTest, ADeploymentWithoutItsKeyIdCannotAnswer)
{
    // Stored without an api key id while its key exists, so it stays active.
    const QString id = DeploymentRegistry::newDeploymentId();
    runTask(registry.ensureKeys(id));
    Deployment bare;
    bare.id = id;
    bare.baseUrl = server.baseUrl();
    bare.orgIds = {orgId};
    storage.values.insert(QStringLiteral("deployments_v1"),
                          QString::fromStdString(Json::array({bare.toJson()}).dump()));
    runTask(registry.load());
    openFromPendingList(*registry.byId(id), QStringLiteral("c1"));

    runTask(model.approve());

    EXPECT_EQ(model.phase(), SheetPhase::error);
    EXPECT_EQ(model.error(), "This device is no longer enrolled.");
    EXPECT_EQ(answersSent(), 0);
}

TEST_F(ChallengeAnswerTest, APendingListApprovalRefusedAsUnauthorisedIsSignedAgainWithWindowsHello)
{
    const Deployment deployment = enroll(true);
    const struct {
        const char *name;
        bool fromPendingList;
        int refusals;
        int sends;
        SheetPhase phase;
    } rows[] = {
        {"pending list, accepted on retry", true, 1, 2, SheetPhase::done},
        {"pending list, refused twice", true, 2, 2, SheetPhase::ready},
        {"pushed: no retry", false, 1, 1, SheetPhase::ready},
    };
    int n = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString id = QStringLiteral("u%1").arg(++n);
        if (row.fromPendingList)
            openFromPendingList(deployment, id);
        else
            openPushed(id, pendingChallenge());
        for (int i = 0; i < row.refusals; ++i)
            server.answerOnce(respondPath, ServerAnswer::json(401, {{"error", "uv_required"}}));
        const int before = answersSent();
        phases.clear();

        runTask(model.approve());

        EXPECT_EQ(answersSent() - before, row.sends);
        EXPECT_EQ(model.phase(), row.phase);
        if (row.sends == 2) {
            EXPECT_EQ(answerBody()["keyId"], deployment.mfaKeyId->toStdString());
            EXPECT_EQ(answerBody()["userVerified"], true);
            EXPECT_TRUE(phases.contains(SheetPhase::verifying));
        }
        if (row.phase == SheetPhase::done) {
            EXPECT_EQ(requests.status(id), "approved");
        } else {
            EXPECT_EQ(model.error(), "The server rejected this response. It may have already been handled.");
        }
        closeOpen();
    }
}

TEST_F(ChallengeAnswerTest, ASecondTapWhileAnAnswerIsUnderWayDoesNothing)
{
    enroll();
    approvalBiometric = true;
    Gate gate;
    promptGate = &gate;
    openPushed(QStringLiteral("c1"), pendingChallenge());

    auto first = model.approve();
    ASSERT_EQ(prompts, 1);
    ASSERT_EQ(model.phase(), SheetPhase::ready);   // the prompt is open
    auto second = model.approve();
    auto third = model.deny();
    EXPECT_TRUE(second.isReady());
    EXPECT_TRUE(third.isReady());
    EXPECT_EQ(prompts, 1);

    gate.open();
    runTask(std::move(first));
    runTask(std::move(second));
    runTask(std::move(third));
    EXPECT_EQ(answersSent(), 1);
    EXPECT_EQ(requests.status(QStringLiteral("c1")), "approved");
}

TEST_F(ChallengeAnswerTest, AnAnswerThatFinishesAfterItsRequestWasClosedChangesNothing)
{
    enroll();
    openPushed(QStringLiteral("c1"), pendingChallenge());
    server.answerOnce(respondPath, ServerAnswer{.held = true});
    requests.add(QStringLiteral("c2"), QStringLiteral("token-c2"), pendingChallenge());
    runTask(model.present(envelopeFor(QStringLiteral("c2"))));

    auto sending = model.approve();
    ASSERT_TRUE(test::waitUntil([&] { return server.heldCount() == 1; }));   // the server has it
    closeOpen();
    ASSERT_TRUE(test::waitUntil([&] { return model.phase() == SheetPhase::ready; }));
    server.release();
    runTask(std::move(sending));

    EXPECT_EQ(model.envelope()->challengeId, "c2");
    EXPECT_EQ(model.phase(), SheetPhase::ready);
    EXPECT_EQ(model.challenge()->status, ChallengeStatus::pending);
}

TEST_F(ChallengeAnswerTest, AnAnswerThatFinishesAfterTheRequestWasResolvedElsewhereKeepsThatOutcome)
{
    enroll();
    openPushed(QStringLiteral("c1"), pendingChallenge());
    server.answerOnce(respondPath, ServerAnswer{.held = true});

    auto sending = model.approve();
    ASSERT_TRUE(test::waitUntil([&] { return server.heldCount() == 1; }));
    model.dismissResolved(QStringLiteral("c1"), QStringLiteral("push"), orgId, QStringLiteral("denied"));
    server.release();
    runTask(std::move(sending));

    EXPECT_TRUE(model.resolvedElsewhere());
    EXPECT_EQ(model.challenge()->status, ChallengeStatus::denied);
}

} // namespace
} // namespace quillmar

#include "challenge_answer_test.moc"
