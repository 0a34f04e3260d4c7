#include "enrollment_fixture.h"

#include "api/api_failure.h"

#include <QList>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using test::runTask;

class EnrollmentServiceTest : public test::EnrollmentFixture {};

TEST_F(EnrollmentServiceTest, InspectRefusesEveryInviteTheServerDoesNotCallOk)
{
    const struct {
        const char *reason;
        InviteReason expected;
        const char *message;
    } cases[] = {
        {"used", InviteReason::used, "This invite has already been used — check your other phone."},
        {"expired", InviteReason::expired, "This invite expired. Ask your administrator for a new one."},
        {"revoked", InviteReason::unknown, "This link isn't valid."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        const InvitePayload invite =
            addInvite(QString::fromLatin1(c.reason), firstOrg, {.reason = QString::fromLatin1(c.reason)});
        const auto failure = failureOf<InviteFailure>(enrollment.inspect(invite));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->reason(), c.expected);
        EXPECT_EQ(failure->message(), QString::fromUtf8(c.message));
    }

    // A token the server does not know at all answers 404.
    InvitePayload unknown = addInvite(QStringLiteral("known"));
    unknown.token = QStringLiteral("never issued");
    const auto failure = failureOf<InviteFailure>(enrollment.inspect(unknown));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "This link isn't valid.");
    EXPECT_EQ(server->last(QStringLiteral("/ad/getEnrollmentDetails"))->query.toString(QUrl::FullyDecoded),
              "token=never issued&orgId=7");
}

TEST_F(EnrollmentServiceTest, InspectTakesTheServersOwnAddressOnlyWhenItIsAllowed)
{
    const struct {
        const char *named;   // empty: the server names none, and the link's stays
        const char *used;    // nothing: refused, so the token never travels in clear
    } cases[] = {
        {"", ""},
        {"HTTPS://Auth.Example.COM:443/base/", "https://auth.example.com/base"},
        {"http://10.0.0.5:8080", "http://10.0.0.5:8080"},
        {"http://auth.example.com", nullptr},
        {"ftp://auth.example.com", nullptr},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.named);
        const QString named = QString::fromLatin1(c.named);
        const InvitePayload invite =
            addInvite(QStringLiteral("t%1").arg(++n), firstOrg,
                      {.baseUrl = named.isEmpty() ? std::nullopt : std::optional(named)});
        if (!c.used) {
            const auto failure = failureOf<InviteFailure>(enrollment.inspect(invite));
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->message(),
                      "The server gave an address that isn't secure. Ask your administrator for a new invite.");
            continue;
        }
        const InspectedInvite inspected = runTask(enrollment.inspect(invite));
        EXPECT_EQ(inspected.details.reason, InviteReason::ok);
        EXPECT_EQ(inspected.invite.baseUrl, *c.used ? QString::fromLatin1(c.used) : server->baseUrl());
        EXPECT_EQ(inspected.invite.token, invite.token);
    }
}

TEST_F(EnrollmentServiceTest, AnOlderLinkUsesTheFirstStoredServerOrFails)
{
    InvitePayload older = addInvite(QStringLiteral("older"));
    older.baseUrl.reset();

    const auto failure = failureOf<InviteFailure>(enrollment.inspect(older));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->reason(), InviteReason::unknown);
    EXPECT_EQ(failure->message(), "This older invite link does not say which server to use. Ask your administrator "
                                  "for a QR code.");
    EXPECT_EQ(server->count(QStringLiteral("/ad/getEnrollmentDetails")), 0);

    Json stored = Json::array();
    const std::pair<QString, QString> deployments[] = {{QStringLiteral("first"), server->baseUrl()},
                                                       {QStringLiteral("second"), QStringLiteral("https://b.example")}};
    for (const auto &[id, baseUrl] : deployments) {
        Deployment deployment;
        deployment.id = id;
        deployment.baseUrl = baseUrl;
        deployment.orgIds = {firstOrg};
        stored.push_back(deployment.toJson());
    }
    storage.values.insert(QStringLiteral("deployments_v1"), QString::fromStdString(stored.dump()));
    runTask(registry.load());

    const InspectedInvite inspected = runTask(enrollment.inspect(older));
    EXPECT_EQ(inspected.invite.baseUrl, server->baseUrl());
    EXPECT_EQ(server->count(QStringLiteral("/ad/getEnrollmentDetails")), 1);
}

TEST_F(EnrollmentServiceTest, CheckSamePersonComparesTrimmedLowerCaseAddresses)
{
    std::optional<QString> owner = QStringLiteral("ann@acme.example");
    enrollment.setOwnerEmailProvider([&owner] { return owner; });

    const struct {
        std::optional<QString> given;
        bool accepted;
    } cases[] = {
        {QStringLiteral("  ANN@Acme.Example \t"), true},
        {std::nullopt, true},
        {QStringLiteral("   "), true},
        {QStringLiteral("bob@acme.example"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given.value_or(QStringLiteral("<nothing>")).toStdString());
        try {
            enrollment.checkSamePerson(c.given);
            EXPECT_TRUE(c.accepted);
        } catch (const DifferentPersonFailure &failure) {
            EXPECT_FALSE(c.accepted);
            EXPECT_EQ(failure.ownerEmail(), owner);
            EXPECT_EQ(failure.message(), "This device is set up for another person.");
        }
    }

    owner.reset();   // nobody enrolled yet: anyone may
    EXPECT_NO_THROW(enrollment.checkSamePerson(QStringLiteral("bob@acme.example")));
}

TEST_F(EnrollmentServiceTest, EnrollRegistersTheNewKeyAndStoresTheDeployment)
{
    endpoints->addAccount(firstOrg, {{"id", 11}, {"email", "ann@acme.example"}});
    std::optional<Deployment> told;
    enrollment.setOnEnrolled([&told](Deployment deployment) -> QCoro::Task<> {
        told = deployment;
        throw std::runtime_error("the notice's own failure is not the enrollment's");
        co_return;
    });
    const InvitePayload invite = addInvite(QStringLiteral("first"), firstOrg,
                                           {.email = QStringLiteral("ann@acme.example"),
                                            .orgName = QStringLiteral("Acme"),
                                            .orgHost = QStringLiteral("acme.example")});
    const InspectedInvite inspected = runTask(enrollment.inspect(invite));

    QList<EnrollmentStep> steps;
    const Deployment deployment =
        runTask(enrollment.enroll(inspected.details, inspected.invite, std::nullopt,
                                  [&steps](EnrollmentStep step) { steps.append(step); }))
            .deployment;

    EXPECT_EQ(steps, (QList<EnrollmentStep>{EnrollmentStep::verifyingInvite, EnrollmentStep::generatingKey,
                                            EnrollmentStep::registering, EnrollmentStep::enablingPush}));
    ASSERT_TRUE(keyHost.hasKey(apiAlias(deployment)));
    const QString publicKey = keyHost.spkiBase64(apiAlias(deployment));

    const Json registration = server->last(QStringLiteral("/api/v1/device/enroll"))->json();
    EXPECT_EQ(registration.dump(),
              Json({{"orgId", 7},
                    {"tenantId", 3},
                    {"enrollmentToken", "first"},
                    {"pushTransport", "fcm"},
                    {"pushToken", ""},
                    {"platform", "windows"},
                    {"deviceName", "DESKTOP-TEST"},
                    {"publicKey", publicKey.toStdString()},
                    {"publicKeyAlg", "ecdsa-p256"},
                    {"appVersion", "3.4.4+2046"},
                    {"osVersion", "Windows 11 Pro 23H2 (22631)"}})
                  .dump());

    // The first signed call (the accounts list) verified against the key just registered.
    EXPECT_EQ(server->count(QStringLiteral("/api/v1/device/accounts/list")), 1);
    EXPECT_EQ(server->lastRejection(), QString());
    ASSERT_TRUE(endpoints->membership(*deployment.apiKeyId, firstOrg));

    EXPECT_EQ(deployment.baseUrl, server->baseUrl());
    EXPECT_EQ(deployment.orgIds, QList<qint64>{firstOrg});
    EXPECT_EQ(deployment.kind, EnrollmentKind::platform);
    EXPECT_EQ(deployment.tenantId, 3);
    EXPECT_EQ(deployment.orgName, "Acme");   // the server's word over the link's
    EXPECT_EQ(deployment.orgHost, "acme.example");
    EXPECT_EQ(deployment.apiPublicKey, publicKey);
    EXPECT_EQ(deployment.deviceName, "DESKTOP-TEST");
    EXPECT_EQ(deployment.enrolledAt, clock.now());
    EXPECT_EQ(deployment.status, DeploymentStatus::active);
    EXPECT_EQ(registry.all(), QList<Deployment>{deployment});
    ASSERT_TRUE(told);
    EXPECT_EQ(told->id, deployment.id);
}

TEST_F(EnrollmentServiceTest, EnrollingAgainWithTheSameServerKeepsIdKeyAndEnrolmentTime)
{
    const Deployment first = enrolled();
    clock.advance(3'600'000);
    enrollment.setPushTokenProvider([]() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("fcm-1"); });

    InvitePayload second = addInvite(QStringLiteral("second"), 8, {.orgName = QStringLiteral("Fabrikam Labs")});
    second.baseUrl = server->baseUrl() + QStringLiteral("/");   // the same server, spelt otherwise
    const Deployment again = enrollWith(second);
    // Each organisation keeps its own name.
    EXPECT_EQ(again.orgLabel(8), "Fabrikam Labs");
    EXPECT_EQ(again.orgLabel(firstOrg), "Acme from the link");

    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(again.apiKeyId, first.apiKeyId);
    EXPECT_EQ(again.enrolledAt, first.enrolledAt);
    EXPECT_EQ(again.orgIds, (QList<qint64>{firstOrg, 8}));
    EXPECT_EQ(registry.all().size(), 1);
    EXPECT_EQ(server->last(QStringLiteral("/api/v1/device/enroll"))->json()["pushToken"], "fcm-1");
    EXPECT_EQ(endpoints->orgsOf(*first.apiKeyId), (QList<qint64>{firstOrg, 8}));
}

TEST_F(EnrollmentServiceTest, EnrollKeepsTheGivenDeploymentIdForANewServer)
{
    const InspectedInvite inspected = runTask(enrollment.inspect(addInvite(QStringLiteral("chosen"))));
    const Deployment deployment =
        runTask(enrollment.enroll(inspected.details, inspected.invite, QStringLiteral("chosen-id"))).deployment;
    EXPECT_EQ(deployment.id, "chosen-id");
    EXPECT_TRUE(keyHost.hasKey(QStringLiteral("quillmar.api.chosen-id")));
}

TEST_F(EnrollmentServiceTest, ADifferentPersonIsRefusedBeforeAnyKeyExists)
{
    enrollment.setOwnerEmailProvider([] { return std::optional(QStringLiteral("ann@acme.example")); });
    const InvitePayload invite =
        addInvite(QStringLiteral("bob"), firstOrg, {.email = QStringLiteral("bob@acme.example")});
    const InspectedInvite inspected = runTask(enrollment.inspect(invite));

    const auto failure = failureOf<DifferentPersonFailure>(enrollment.enroll(inspected.details, inspected.invite));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->ownerEmail(), "ann@acme.example");
    EXPECT_TRUE(keyHost.calls.isEmpty());
    EXPECT_EQ(server->count(QStringLiteral("/api/v1/device/enroll")), 0);
    EXPECT_TRUE(registry.all().isEmpty());
}

TEST_F(EnrollmentServiceTest, AFailedRegistrationStoresNothingButKeepsTheKeyForARetry)
{
    const InspectedInvite inspected = runTask(enrollment.inspect(addInvite(QStringLiteral("full"))));
    server->answerOnce(QStringLiteral("/api/v1/device/enroll"),
                       test::ServerAnswer::json(409, {{"error", "max_devices"}}));

    EXPECT_TRUE(failureOf<MaxDevicesFailure>(
        enrollment.enroll(inspected.details, inspected.invite, QStringLiteral("retry-id"))));
    EXPECT_TRUE(registry.all().isEmpty());
    const QString keyBefore = keyHost.spkiBase64(QStringLiteral("quillmar.api.retry-id"));
    ASSERT_FALSE(keyBefore.isEmpty());

    const Deployment deployment =
        runTask(enrollment.enroll(inspected.details, inspected.invite, QStringLiteral("retry-id"))).deployment;
    EXPECT_EQ(deployment.apiPublicKey, keyBefore);
}

// The device is registered and stored before the accounts are listed: a failure of that
// listing must not turn the enrollment into a failure that a retry cannot mend (the invite
// is used by then).
TEST_F(EnrollmentServiceTest, AFailedFirstAccountListStillEndsInSuccess)
{
    server->answerOnce(QStringLiteral("/api/v1/device/accounts/list"), test::ServerAnswer::json(503, {}));
    const InspectedInvite inspected = runTask(enrollment.inspect(addInvite(QStringLiteral("once"))));

    const EnrollmentResult result = runTask(enrollment.enroll(inspected.details, inspected.invite));

    EXPECT_EQ(registry.all(), QList<Deployment>{result.deployment});
    EXPECT_EQ(result.deployment.orgIds, QList<qint64>{firstOrg});
    EXPECT_EQ(endpoints->invite(QStringLiteral("once"))->used, true);
}

TEST(EnrollmentServiceProvisional, NamesItsServer)
{
    const Deployment provisional =
        EnrollmentService::provisionalFor(QStringLiteral("HTTPS://Auth.Example.com:443/"), 4, EnrollmentKind::ad);
    EXPECT_EQ(provisional.id, "provisional:https://auth.example.com");
    EXPECT_EQ(provisional.orgIds, QList<qint64>{4});
    EXPECT_EQ(provisional.kind, EnrollmentKind::ad);
    EXPECT_TRUE(provisional.pushEnabled);
    EXPECT_FALSE(provisional.hasBiometricKey);
    EXPECT_FALSE(provisional.apiKeyId);
    EXPECT_EQ(provisional.status, DeploymentStatus::active);
}

TEST(DeviceIdentity, NameFallsBackAndIsReadOnce)
{
    const struct {
        std::optional<QString> computer;
        const char *name;
    } cases[] = {
        {QStringLiteral("  DESK-1 "), "DESK-1"},
        {QStringLiteral(" \t "), "Mobile device"},
        {std::nullopt, "Windows PC"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeDeviceInfo info;
        info.name = c.computer;
        DeviceIdentity identity(info);
        EXPECT_EQ(runTask(identity.defaultName()), c.name);
        info.name = QStringLiteral("changed");
        EXPECT_EQ(runTask(identity.defaultName()), c.name);
    }
}

TEST(DeviceIdentity, DetailsNameWindows11FromItsBuildAndAreCachedEvenWhenEmpty)
{
    const struct {
        platform::OsVersion os;
        const char *text;
    } cases[] = {
        {{QStringLiteral("Windows 10 Pro"), QStringLiteral("23H2"), QStringLiteral("22631")},
         "Windows 11 Pro 23H2 (22631)"},
        {{QStringLiteral("Windows 10 Pro"), QStringLiteral("22H2"), QStringLiteral("19045")},
         "Windows 10 Pro 22H2 (19045)"},
        {{QStringLiteral("Windows 10 Enterprise LTSC 2021"), QStringLiteral("21H2"), QStringLiteral("22000")},
         "Windows 11 Enterprise LTSC 2021 21H2 (22000)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DeviceIdentity::describeOs(c.os), c.text);
    }

    test::FakeDeviceInfo info;
    info.os.reset();
    info.version.reset();
    DeviceIdentity identity(info);
    EXPECT_EQ(runTask(identity.details()), DeviceDetails{});
    const int reads = info.reads;
    info.version = QStringLiteral("later");
    EXPECT_EQ(runTask(identity.details()), DeviceDetails{});
    EXPECT_EQ(info.reads, reads);
}

} // namespace
} // namespace quillmar
