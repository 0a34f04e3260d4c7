/*
 * Exercises the operations of an enrolled device against a fake server: account and activity
 * lists, rename, push, biometric key, sibling devices and unenrolment. A test enrols a deployment,
 * scripts the server's answers where it needs special ones, runs the operation and then compares
 * up to three places: the returned value or failure, the requests the server received, and the
 * record in the registry. Operations on the device itself, such as rename and unenrol, go to its
 * organisations one after another, and the local record changes after they have succeeded. The
 * others name a single organisation.
 */
#include "enrollment_fixture.h"

#include "api/api_failure.h"

#include <QList>

#include <gtest/gtest.h>

#include <functional>

namespace quillmar {
namespace {

using test::runTask;
using test::ServerAnswer;

// These constants are used both to script answers and to count requests. A mistyped path would let
// a check for zero requests pass unnoticed, so keep the tests on the shared constants.
const QString renamePath = QStringLiteral("/api/v1/device/rename");
const QString pushPath = QStringLiteral("/api/v1/device/push");
const QString unenrollPath = QStringLiteral("/api/v1/device/unenroll");
const QString revokePath = QStringLiteral("/api/v1/device/siblings/revoke");
const QString revokeOthersPath = QStringLiteral("/api/v1/device/siblings/revokeOthers");

// Adds two views on the outcome to the enrolment fixture: which organisations a path was called
// for, and what the registry holds now.
class DeviceApiTest : public test::EnrollmentFixture {
protected:
    // The organisations the requests for the path went to, in order.
    QList<qint64> orgsAsked(const QString &path) const
    {
        QList<qint64> orgs;
        for (const auto &request : server->received()) {
            // A request without the header is listed as -1 instead of being skipped, so it shows
            // up as a mismatch. The list covers the server's whole life, not just the latest
            // operation.
            if (request.path == path)
                orgs.append(request.header("X-Quillmar-Device-Org").value_or("-1").toLongLong());
        }
        return orgs;
    }

    // Reads the record anew by id, because the Deployment a test holds is a copy that does not
    // follow later changes. The deployment must still be registered.
    Deployment stored(const Deployment &deployment) const { return registry.byId(deployment.id).value(); }
};

TEST_F(DeviceApiTest, EveryOperationNeedsAnApiKeyBeforeAnyRequest)
{
    // The copy claims a biometric key, so that revokeSiblings cannot stop early with
    // biometricRequired. The missing API key is then the one reason left to fail.
    Deployment keyless = enrolled();
    keyless.apiKeyId.reset();
    keyless.mfaKeyId = QStringLiteral("hello");
    keyless.hasBiometricKey = true;
    // Taken after enrolling, so that whatever enrolling itself sent is not counted against the
    // operations.
    const std::size_t before = server->received().size();

    const std::function<void()> operations[] = {
        [&] { runTask(enrollment.listAccounts(keyless, firstOrg)); },
        [&] { runTask(enrollment.activity(keyless, firstOrg, std::nullopt, {})); },
        [&] { runTask(enrollment.pendingChallenges(keyless, firstOrg)); },
        [&] { runTask(enrollment.rename(keyless, QStringLiteral("x"))); },
        [&] { runTask(enrollment.setPush(keyless, false)); },
        [&] { runTask(enrollment.testPush(keyless, firstOrg)); },
        [&] { runTask(enrollment.registerBiometricKey(keyless)); },
        [&] { runTask(enrollment.listSiblings(keyless, firstOrg)); },
        [&] { runTask(enrollment.revokeSiblings(keyless, firstOrg, 4)); },
    };
    for (const auto &operation : operations) {
        try {
            operation();
            // ADD_FAILURE records the problem and lets the loop go on to the next operation. A
            // failure of another type is not caught here and ends the test.
            ADD_FAILURE() << "no failure";
        } catch (const NotEnrolledFailure &failure) {
            EXPECT_EQ(failure.message(), "no key for this deployment");
        }
    }
    EXPECT_EQ(server->received().size(), before);
    // registerBiometricKey has to look for the API key before it creates a Hello key, or a useless
    // key would be left behind.
    EXPECT_EQ(hello.createCount, 0);
}

TEST_F(DeviceApiTest, ListAccountsMergesTheServersProfileAndFillsMissingOrgIds)
{
    const Deployment deployment = enrolled();
    // The first account carries no orgId and must take that of the organisation asked, while the
    // second keeps its own 9.
    server->answerOnce(QStringLiteral("/api/v1/device/accounts/list"),
                       ServerAnswer::json(200, {{"device",
                                                 {{"deviceName", "Named on the server"},
                                                  {"pushEnabled", false},
                                                  {"hasBiometricKey", true},
                                                  {"enrolledAt", "2025-12-01T08:00:00Z"}}},
                                                {"accounts",
                                                 {{{"id", 1}, {"email", "ann@acme.example"}},
                                                  {{"id", 2}, {"email", "ann@b.example"}, {"orgId", 9}}}}}));

    const DeviceAccounts answer = runTask(enrollment.listAccounts(deployment, firstOrg));

    ASSERT_EQ(answer.accounts.size(), 2);
    EXPECT_EQ(answer.accounts[0].orgId, firstOrg);
    EXPECT_EQ(answer.accounts[1].orgId, 9);
    EXPECT_EQ(answer.device.deviceName, "Named on the server");
    EXPECT_EQ(server->lastRejection(), QString());
    // The answer is not the only result: the same call also writes the server's device profile
    // into the registry. The deployment passed in is const and still shows the old values, hence
    // the fresh read.
    const Deployment merged = stored(deployment);
    EXPECT_EQ(merged.deviceName, "Named on the server");
    EXPECT_FALSE(merged.pushEnabled);
    EXPECT_TRUE(merged.hasBiometricKey);
    EXPECT_EQ(merged.enrolledAt, QDateTime(QDate(2025, 12, 1), QTime(8, 0), Qt::UTC));
}

TEST_F(DeviceApiTest, ActivitySendsTheCursorAndFilterOnlyWhenGiven)
{
    const Deployment deployment = enrolled();
    server->answer(QStringLiteral("/api/v1/device/activity"),
                   ServerAnswer::json(200, {{"items", {{{"challengeId", "c1"}, {"status", "approved"}}}},
                                            {"nextCursor", "page-2"}}));
    // Bodies are compared byte for byte, so key order counts too. A missing cursor or an empty
    // filter leaves its member out altogether instead of sending null or an empty list, while the
    // limit of 50 is sent in both cases.
    const struct {
        std::optional<QString> before;
        QList<QString> statuses;
        const char *body;
    } cases[] = {
        {std::nullopt, {}, R"({"limit":50})"},
        {QStringLiteral("page-1"), {QStringLiteral("approved"), QStringLiteral("denied")},
         R"({"before":"page-1","limit":50,"statuses":["approved","denied"]})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        const ActivityPage page = runTask(enrollment.activity(deployment, firstOrg, c.before, c.statuses));
        EXPECT_EQ(server->last(QStringLiteral("/api/v1/device/activity"))->body, QByteArray(c.body));
        ASSERT_EQ(page.items.size(), 1);
        EXPECT_EQ(page.items[0].challengeId, "c1");
        EXPECT_EQ(page.nextCursor, "page-2");
    }
}

TEST_F(DeviceApiTest, PendingChallengesKeepOnlyPendingItemsInTheServersOrder)
{
    const Deployment deployment = enrolled();
    // Status is compared without regard to case: of "pending", "approved" and "PENDING" the first
    // and third stay, giving a and c in that order.
    server->answer(QStringLiteral("/api/v1/device/challenges/pending"),
                   ServerAnswer::json(200, {{"items",
                                             {{{"challengeId", "a"}, {"status", "pending"}},
                                              {{"challengeId", "b"}, {"status", "approved"}},
                                              {{"challengeId", "c"}, {"status", "PENDING"}}}}}));
    const QList<ActivityItem> pending = runTask(enrollment.pendingChallenges(deployment, firstOrg));
    ASSERT_EQ(pending.size(), 2);
    EXPECT_EQ(pending[0].challengeId, "a");
    EXPECT_EQ(pending[1].challengeId, "c");
}

TEST_F(DeviceApiTest, RenameAsksEveryOrgInTurnThenStoresTheName)
{
    // One device enrolled in two organisations under a single API key; the server keeps a device
    // name for each membership.
    const Deployment deployment = enrolled({firstOrg, 8});

    const Deployment renamed = runTask(enrollment.rename(deployment, QStringLiteral("Study PC")));

    EXPECT_EQ(orgsAsked(renamePath), (QList<qint64>{firstOrg, 8}));
    EXPECT_EQ(server->last(renamePath)->body, R"({"deviceName":"Study PC"})");
    EXPECT_EQ(endpoints->membership(*deployment.apiKeyId, firstOrg)->deviceName, "Study PC");
    EXPECT_EQ(endpoints->membership(*deployment.apiKeyId, 8)->deviceName, "Study PC");
    EXPECT_EQ(renamed.deviceName, "Study PC");
    // The returned deployment and the stored one must be equal in full, not just in the name.
    EXPECT_EQ(stored(deployment), renamed);
}

TEST_F(DeviceApiTest, SetPushStopsAtTheFirstFailingOrgAndLeavesTheStoredRecord)
{
    const Deployment deployment = enrolled({firstOrg, 8, 9});
    // The refusal sits in the middle of three organisations, which shows both sides of the stop:
    // the first has been switched and organisation 9 is never asked.
    endpoints->refuse(pushPath, 8, ServerAnswer::json(503, {{"error", "maintenance"}}));

    const auto failure = failureOf<ServerFailure>(enrollment.setPush(deployment, false));

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->status(), 503);
    EXPECT_EQ(failure->message(), "maintenance");
    EXPECT_EQ(orgsAsked(pushPath), (QList<qint64>{firstOrg, 8}));
    EXPECT_FALSE(endpoints->membership(*deployment.apiKeyId, firstOrg)->pushEnabled);   // already switched there
    EXPECT_TRUE(endpoints->membership(*deployment.apiKeyId, 8)->pushEnabled);
    // Nothing is rolled back at the first organisation, and the local record still says push is
    // on, since it changes only after the whole round has succeeded.
    EXPECT_TRUE(stored(deployment).pushEnabled);

    // This replaces the 503 for organisation 8 with a plain 200, so the same call now gets through
    // and the record follows.
    endpoints->refuse(pushPath, 8, ServerAnswer::json(200, {}));
    EXPECT_FALSE(runTask(enrollment.setPush(deployment, false)).pushEnabled);
    EXPECT_FALSE(stored(deployment).pushEnabled);
}

TEST_F(DeviceApiTest, TestPushJudgesTheStatus)
{
    const Deployment deployment = enrolled();
    // The error text matters for 409 only: "push_disabled" there gives pushDisabled, and another
    // text or none gives tokenMissing. The same text with 404 is just failed.
    const struct {
        int status;
        Json body;
        TestPushResult result;
    } cases[] = {
        {200, Json::object(), TestPushResult::sent},
        {409, {{"error", "push_disabled"}}, TestPushResult::pushDisabled},
        {409, Json::object(), TestPushResult::tokenMissing},
        {409, {{"error", "no_token"}}, TestPushResult::tokenMissing},
        {410, Json::object(), TestPushResult::tokenMissing},
        {429, Json::object(), TestPushResult::tooMany},
        {404, {{"error", "push_disabled"}}, TestPushResult::failed},
        {503, Json::object(), TestPushResult::failed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << " " << c.body.dump());
        server->answerOnce(QStringLiteral("/api/v1/device/testPush"), ServerAnswer::json(c.status, c.body));
        EXPECT_EQ(runTask(enrollment.testPush(deployment, firstOrg)), c.result);
    }
    // Unlike 503, which is reported as the result failed, a 500 is thrown as a ServerFailure, so
    // callers have to handle both ways.
    server->answerOnce(QStringLiteral("/api/v1/device/testPush"), ServerAnswer::json(500, {}));
    EXPECT_TRUE(failureOf<ServerFailure>(enrollment.testPush(deployment, firstOrg)));
}

TEST_F(DeviceApiTest, RegisterBiometricKeySendsTheHelloKeyToEveryOrgAndReplacesAnUnusableOne)
{
    const Deployment deployment = enrolled({firstOrg, 8});

    const Deployment withKey = runTask(enrollment.registerBiometricKey(deployment));

    // The fake Hello store is asked for the key by the deployment's alias, so the body below is
    // checked against the key really created and not against a fixed text.
    const QString publicKey = hello.spkiBase64(mfaAlias(deployment));
    ASSERT_FALSE(publicKey.isEmpty());
    EXPECT_EQ(orgsAsked(QStringLiteral("/api/v1/device/key/biometric")), (QList<qint64>{firstOrg, 8}));
    // Both sides pass through dump(), so the comparison depends on the members and not on how the
    // request was spaced.
    EXPECT_EQ(server->last(QStringLiteral("/api/v1/device/key/biometric"))->json().dump(),
              Json({{"publicKey", publicKey.toStdString()}, {"publicKeyAlg", "rsa-2048"}}).dump());
    EXPECT_TRUE(withKey.hasBiometricKey);
    ASSERT_TRUE(withKey.mfaKeyId);
    EXPECT_TRUE(server->knowsKey(*withKey.mfaKeyId));
    EXPECT_EQ(stored(deployment), withKey);

    // Makes the existing Hello key unusable. Registering again must then create a new key under
    // the same alias instead of sending the old one: the public key and the server's key id both
    // change, and two registrations add up to two creations.
    hello.invalidate(mfaAlias(deployment));
    const Deployment renewed = runTask(enrollment.registerBiometricKey(withKey));
    EXPECT_NE(hello.spkiBase64(mfaAlias(deployment)), publicKey);
    EXPECT_NE(renewed.mfaKeyId, withKey.mfaKeyId);
    EXPECT_EQ(hello.createCount, 2);
}

TEST_F(DeviceApiTest, RevokeSiblingsWithoutAHelloKeyAsksNothing)
{
    Deployment deployment = enrolled();
    // Covers a record with no key id and one whose id is left over from earlier. The id alone is
    // not enough to go on; both end in biometricRequired.
    for (const bool hasMfaKeyId : {false, true}) {
        SCOPED_TRACE(hasMfaKeyId);
        deployment.mfaKeyId = hasMfaKeyId ? std::optional(QStringLiteral("stale")) : std::nullopt;
        deployment.hasBiometricKey = false;
        EXPECT_EQ(runTask(enrollment.revokeSiblings(deployment, firstOrg, 4)), SiblingRevokeResult::biometricRequired);
        EXPECT_EQ(runTask(enrollment.revokeSiblings(deployment, firstOrg, std::nullopt)),
                  SiblingRevokeResult::biometricRequired);
    }
    // The answer is found locally: no request leaves for either path, and the user is not prompted
    // for a signature that could not be made.
    EXPECT_EQ(server->count(revokePath) + server->count(revokeOthersPath), 0);
    EXPECT_TRUE(hello.prompts.isEmpty());
}

TEST_F(DeviceApiTest, RevokeSiblingsSignsWithTheHelloKeyAndJudgesTheStatus)
{
    // Go on with the deployment that registerBiometricKey returns. The copy from enrolled() lacks
    // the key id, and revoking with it would end in biometricRequired.
    const Deployment deployment = runTask(enrollment.registerBiometricKey(enrolled()));
    server->answer(revokePath, ServerAnswer{});
    server->answer(revokeOthersPath, ServerAnswer{});

    // A device id selects the path for one sibling and travels in the body. Without an id the call
    // goes to the path for the others, with an empty object as its body.
    EXPECT_EQ(runTask(enrollment.revokeSiblings(deployment, firstOrg, 42)), SiblingRevokeResult::done);
    EXPECT_EQ(server->last(revokePath)->body, R"({"deviceId":42})");
    EXPECT_EQ(runTask(enrollment.revokeSiblings(deployment, firstOrg, std::nullopt)), SiblingRevokeResult::done);
    EXPECT_EQ(server->last(revokeOthersPath)->body, "{}");
    // The server verified both signatures; the prompt named what is signed out.
    EXPECT_EQ(server->lastRejection(), QString());
    EXPECT_EQ(hello.prompts, (QStringList{QStringLiteral("Sign out that phone"),
                                          QStringLiteral("Sign out your other phones")}));

    // A 403 is split by its error text: "biometric_invalid" has a result of its own, while
    // "biometric_required" and a missing text both count as biometricRequired.
    const struct {
        int status;
        Json body;
        SiblingRevokeResult result;
    } cases[] = {
        {204, Json::object(), SiblingRevokeResult::done},
        {400, Json::object(), SiblingRevokeResult::isThisPhone},
        {403, {{"error", "biometric_invalid"}}, SiblingRevokeResult::biometricInvalid},
        {403, {{"error", "biometric_required"}}, SiblingRevokeResult::biometricRequired},
        {403, Json::object(), SiblingRevokeResult::biometricRequired},
        {404, Json::object(), SiblingRevokeResult::notFound},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << " " << c.body.dump());
        // The one-time answer takes precedence over the standing one set above for the same path.
        server->answerOnce(revokePath, ServerAnswer::json(c.status, c.body));
        EXPECT_EQ(runTask(enrollment.revokeSiblings(deployment, firstOrg, 42)), c.result);
    }

    // A status outside the table is thrown instead of returned. The message is the server's error
    // text if there is one, otherwise it is built from the status, as in "HTTP 502".
    const struct {
        Json body;
        const char *message;
    } failures[] = {
        {Json::object(), "HTTP 502"},
        {{{"error", "upstream down"}}, "upstream down"},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.message);
        server->answerOnce(revokePath, ServerAnswer::json(502, f.body));
        const auto failure = failureOf<ServerFailure>(enrollment.revokeSiblings(deployment, firstOrg, 42));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->status(), 502);
        EXPECT_EQ(failure->message(), f.message);
    }
}

TEST_F(DeviceApiTest, ListSiblingsReadsTheDevicesOfThePerson)
{
    const Deployment deployment = enrolled();
    // Mixes complete, odd and missing members. The fraction in 4.9 is cut off to give 4, a
    // lastUsedAt that is a number is read as no date, and the entry that is not an object is
    // skipped, so three entries give two devices.
    server->answerOnce(QStringLiteral("/api/v1/device/siblings/list"),
                       ServerAnswer::json(200, {{"devices",
                                                 {{{"deviceId", 4.9},
                                                   {"deviceName", " Laptop "},
                                                   {"platform", "windows"},
                                                   {"osVersion", "Windows 11"},
                                                   {"appVersion", nullptr},
                                                   {"enrolledAt", "2025-11-02T10:00:00Z"},
                                                   {"lastUsedAt", 17},
                                                   {"pushEnabled", false},
                                                   {"isSelf", true}},
                                                  "not a device",
                                                  {{"deviceName", "   "}}}}}));

    const SiblingDevices siblings = runTask(enrollment.listSiblings(deployment, firstOrg));

    // The answer names no maximum, so 10 is the default.
    EXPECT_EQ(siblings.maxDevices, 10);
    ASSERT_EQ(siblings.devices.size(), 2);
    const SiblingDevice &laptop = siblings.devices[0];
    EXPECT_EQ(laptop.deviceId, 4);
    // The spaces around a real name are kept, but a name of nothing but spaces is replaced by
    // "Unnamed device" below.
    EXPECT_EQ(laptop.deviceName, " Laptop ");
    EXPECT_EQ(laptop.platform, "windows");
    EXPECT_EQ(laptop.osVersion, "Windows 11");
    EXPECT_EQ(laptop.enrolledAt, QDateTime(QDate(2025, 11, 2), QTime(10, 0), Qt::UTC));
    EXPECT_FALSE(laptop.lastUsedAt);
    EXPECT_FALSE(laptop.pushEnabled);
    EXPECT_TRUE(laptop.isSelf);
    // What a device gets when its members are missing: id 0, push on, and not the device itself.
    const SiblingDevice &unnamed = siblings.devices[1];
    EXPECT_EQ(unnamed.deviceId, 0);
    EXPECT_EQ(unnamed.deviceName, "Unnamed device");
    EXPECT_TRUE(unnamed.pushEnabled);
    EXPECT_FALSE(unnamed.isSelf);
}

// Calls the reader directly, without a server. Null, a missing member or a fraction is tolerated,
// but a value of another JSON type throws.
TEST(SiblingDevices, AMemberOfTheWrongTypeFailsTheWholeList)
{
    EXPECT_EQ(SiblingDevices::fromJson({{"devices", {}}, {"maxDevices", 5.7}}).maxDevices, 5);
    // A devices member that is not a list reads as an empty list instead of throwing, and a null
    // maximum is accepted.
    EXPECT_TRUE(SiblingDevices::fromJson({{"devices", "none"}, {"maxDevices", nullptr}}).devices.isEmpty());

    const Json wrong[] = {
        {{"deviceId", "4"}},
        {{"deviceName", 4}},
        {{"platform", 1}},
        {{"appVersion", 3}},
        {{"osVersion", false}},
        {{"pushEnabled", "yes"}},
        {{"isSelf", 1}},
    };
    for (const Json &device : wrong) {
        SCOPED_TRACE(device.dump());
        // The valid device in front shows that one bad member costs the whole list: the reader
        // neither skips the faulty device nor returns those read before it.
        EXPECT_THROW(SiblingDevices::fromJson({{"devices", {{{"deviceId", 1}}, device}}}), JsonTypeError);
    }
    // A number written as text is not converted.
    EXPECT_THROW(SiblingDevices::fromJson({{"maxDevices", "10"}}), JsonTypeError);
}

TEST_F(DeviceApiTest, UnenrollSignsOutOfEveryOrgThenRemovesDeploymentAndKeys)
{
    for (const bool revoked : {false, true}) {
        SCOPED_TRACE(revoked ? "a device the server revoked goes all the same" : "a known device");
        // The server's record of requests grows over both rounds, so each round looks only at what
        // came after this point. The first adds two entries, and the second therefore starts at
        // index 2.
        const QList<qint64> orgsBefore = orgsAsked(unenrollPath);
        const Deployment deployment = enrolled({firstOrg, 8});
        if (revoked)
            endpoints->revoke(*deployment.apiKeyId);

        runTask(enrollment.unenroll(deployment));

        // Both organisations are asked even when the server has already revoked the device; its
        // rejection does not stop the round or keep the local data.
        EXPECT_EQ(orgsAsked(unenrollPath).mid(orgsBefore.size()), (QList<qint64>{firstOrg, 8}));
        EXPECT_TRUE(registry.all().isEmpty());
        EXPECT_FALSE(keyHost.hasKey(apiAlias(deployment)));
        // The server's memberships are checked for the known device only, as that is the round in
        // which unenrolling is what removes them.
        if (!revoked) {
            EXPECT_TRUE(endpoints->orgsOf(*deployment.apiKeyId).isEmpty());
        }
    }
}

TEST_F(DeviceApiTest, UnenrollThatTheServerRefusesKeepsTheDeployment)
{
    const Deployment deployment = enrolled({firstOrg, 8});
    // Refusing at the first organisation shows that the round ends there: organisation 8 is not
    // asked, and both the record and the API key stay, so unenrolling can be tried again.
    endpoints->refuse(unenrollPath, firstOrg, ServerAnswer::json(409, {{"error", "last_admin"}}));

    EXPECT_TRUE(failureOf<ConflictFailure>(enrollment.unenroll(deployment)));
    EXPECT_EQ(orgsAsked(unenrollPath), QList<qint64>{firstOrg});
    EXPECT_EQ(registry.all().size(), 1);
    EXPECT_TRUE(keyHost.hasKey(apiAlias(deployment)));
}

TEST_F(DeviceApiTest, UnenrollOfAnUnreachableServerFailsUnlessForced)
{
    const Deployment deployment = enrolled();
    // Takes the server away after enrolling. From here on the test may look only at the registry
    // and the key host, as both pointers are empty.
    endpoints.reset();
    server.reset();

    EXPECT_TRUE(failureOf<NetworkFailure>(enrollment.unenroll(deployment)));
    EXPECT_EQ(registry.all().size(), 1);

    // With force set, an unreachable server no longer matters: the record and its key are removed
    // locally.
    runTask(enrollment.unenroll(deployment, true));
    EXPECT_TRUE(registry.all().isEmpty());
    EXPECT_FALSE(keyHost.hasKey(apiAlias(deployment)));
}

TEST_F(DeviceApiTest, UnenrollWithForceOrWithoutAKeyMakesNoRequest)
{
    // Two separate reasons to send nothing: first force with a complete record, then no force but
    // no API key id to make a request with.
    for (const bool force : {true, false}) {
        SCOPED_TRACE(force);
        Deployment deployment = enrolled();
        // This clears the id in the local copy only. The registry still holds the complete record,
        // which has to go all the same.
        if (!force)
            deployment.apiKeyId.reset();
        runTask(enrollment.unenroll(deployment, force));
        EXPECT_EQ(server->count(unenrollPath), 0);
        EXPECT_TRUE(registry.all().isEmpty());
    }
}

} // namespace
} // namespace quillmar
