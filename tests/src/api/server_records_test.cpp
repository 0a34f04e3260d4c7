/*
 * Checks how JSON answers from the server turn into challenge, activity, account and enrollment
 * records. One table feeds shapes the readers tolerate and inspects the resulting record; another
 * feeds members of a wrong type that must throw JsonTypeError. The line between them is drawn
 * member by member: some numbers may arrive as text and unusable list entries are dropped, while
 * other mismatches fail the whole record. The remaining tests cover the written cache form and the
 * low-level number readers.
 */
#include "api/server_records.h"

#include <gtest/gtest.h>

#include <functional>

namespace quillmar {
namespace {

Json parse(const char *text)
{
    return Json::parse(text);
}

QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// Each row reads one answer and checks what the lenient and typed readers made of it.
TEST(ServerRecords, ReadersTakeWhatTheServerSends)
{
    // Every row carries its own check, because the rows look at different records and members. A
    // row lists only the members it is about, since absent ones take defaults.
    const struct {
        const char *name;
        const char *json;
        std::function<void(const Json &)> check;
    } cases[] = {
        {"integer text", R"({"ttlSeconds": "90"})",
         [](const Json &j) { EXPECT_EQ(Challenge::fromJson(j).ttlSeconds, 90); }},
        {"integer text that is no number", R"({"ttlSeconds": "ninety"})",
         [](const Json &j) { EXPECT_EQ(Challenge::fromJson(j).ttlSeconds, 60); }},
        {"fraction truncated", R"({"secondsRemaining": 12.7})",
         [](const Json &j) { EXPECT_EQ(Challenge::fromJson(j).secondsRemaining, 12); }},
        {"null takes the default", R"({"ttlSeconds": null, "requireBiometric": null})",
         [](const Json &j) {
             EXPECT_EQ(Challenge::fromJson(j).ttlSeconds, 60);
             EXPECT_FALSE(Challenge::fromJson(j).requireBiometric);
         }},
        {"match choices", R"({"matchChoices": [12, "34", 56.9, "seven", null]})",
         [](const Json &j) {
             // Entries are read leniently: 34 comes from text and 56.9 is cut to 56, while "seven"
             // and null are dropped without failing the list, so the result can be shorter than
             // what was sent.
             const Challenge c = Challenge::fromJson(j);
             EXPECT_EQ(c.matchChoices, (QList<qint64>{12, 34, 56}));
             EXPECT_TRUE(c.needsNumberMatch());
         }},
        {"match choices that are no list", R"({"matchChoices": "12"})",
         [](const Json &j) { EXPECT_FALSE(Challenge::fromJson(j).needsNumberMatch()); }},
        {"risk in lower case with reasons", R"({"risk": {"level": "high", "reasons": ["new place", 3]}})",
         [](const Json &j) {
             const Challenge c = Challenge::fromJson(j);
             EXPECT_EQ(c.risk, ChallengeRisk::high);
             EXPECT_EQ(c.reasons, (QList<QString>{"new place", "3"}));
         }},
        {"risk that is a text", R"({"risk": "HIGH"})",
         [](const Json &j) {
             // A risk that is not an object is treated as missing, even though its text names a
             // level. A wrong type inside the object, such as a numeric level, throws instead.
             EXPECT_EQ(Challenge::fromJson(j).risk, ChallengeRisk::unknown);
             EXPECT_TRUE(Challenge::fromJson(j).reasons.isEmpty());
         }},
        {"status in upper case", R"({"status": "APPROVED"})",
         [](const Json &j) { EXPECT_EQ(Challenge::fromJson(j).status, ChallengeStatus::approved); }},
        {"status that names no member", R"({"status": "withdrawn"})",
         [](const Json &j) { EXPECT_EQ(Challenge::fromJson(j).status, ChallengeStatus::unknown); }},
        {"times in any offset become UTC", R"({"expiresAt": "2025-03-04T07:06:07.250+02:00"})",
         [](const Json &j) {
             const auto expiresAt = Challenge::fromJson(j).expiresAt;
             ASSERT_TRUE(expiresAt.has_value());
             // 07:06:07.250 at +02:00 is 05:06:07.250 UTC. QDateTime equality compares instants
             // whatever the zone, so the conversion itself needs the separate timeSpec check.
             EXPECT_EQ(*expiresAt, utc(2025, 3, 4, 5, 6, 7).addMSecs(250));
             EXPECT_EQ(expiresAt->timeSpec(), Qt::UTC);
         }},
        {"unreadable time", R"({"expiresAt": "soon"})",
         [](const Json &j) { EXPECT_EQ(Challenge::fromJson(j).expiresAt, std::nullopt); }},
        {"resource, location and trimmed tenant",
         R"({"resource": {"id": "r1", "name": "db", "type": "Database"}, "location": {"city": "Oslo", "display": "Oslo, NO"},
             "tenantName": "  Acme  "})",
         [](const Json &j) {
             const Challenge c = Challenge::fromJson(j);
             ASSERT_TRUE(c.resource && c.location);
             EXPECT_EQ(c.resource->name, QStringLiteral("db"));
             EXPECT_EQ(c.location->display, QStringLiteral("Oslo, NO"));
             EXPECT_EQ(c.tenantName, QStringLiteral("Acme"));
         }},
        {"activity item", R"({"challengeId": 812, "resolutionSource": "Provider_Poll", "status": "pending"})",
         [](const Json &j) {
             // The numeric id becomes the text "812", the absent flow falls back to "ad", and the
             // mixed-case source still finds its member.
             const ActivityItem item = ActivityItem::fromJson(j);
             EXPECT_EQ(item.challengeId, QStringLiteral("812"));
             EXPECT_EQ(item.flow, QStringLiteral("ad"));
             EXPECT_EQ(item.resolutionSource, ResolutionSource::providerPoll);
             EXPECT_EQ(item.status, ChallengeStatus::pending);
         }},
        {"subtitle of type and place", R"({"resource": {"type": "VPN"}, "location": {"display": "Oslo"}, "email": "e@x"})",
         [](const Json &j) { EXPECT_EQ(ActivityItem::fromJson(j).subtitle(), QStringLiteral("VPN · Oslo")); }},
        {"subtitle falls back to the e-mail", R"({"resource": {"type": ""}, "email": "e@x"})",
         [](const Json &j) { EXPECT_EQ(ActivityItem::fromJson(j).subtitle(), QStringLiteral("e@x")); }},
        {"activity page", R"({"items": [{"challengeId": "a"}, 5, {"challengeId": "b"}], "nextCursor": "n2"})",
         [](const Json &j) {
             const ActivityPage page = ActivityPage::fromJson(j);
             // The 5 between the two objects is skipped, so exactly two items remain, in the order
             // sent.
             ASSERT_EQ(page.items.size(), 2);
             EXPECT_EQ(page.items[1].challengeId, QStringLiteral("b"));
             EXPECT_EQ(page.nextCursor, QStringLiteral("n2"));
         }},
        {"remote account", R"({"id": "17", "orgId": 3.9, "tenantName": "  ", "email": null, "identityKind": "AD_USER"})",
         [](const Json &j) {
             // Numbers are lenient here too: "17" gives 17 and 3.9 gives 3. A tenant name of
             // blanks trims to nothing and becomes nullopt, whereas a null e-mail becomes an empty
             // string. Push counts as enabled when the member is absent.
             const RemoteAccount a = RemoteAccount::fromJson(j);
             EXPECT_EQ(a.id, 17);
             EXPECT_EQ(a.orgId, 3);
             EXPECT_EQ(a.tenantName, std::nullopt);
             EXPECT_EQ(a.email, QString());
             EXPECT_EQ(a.kindLabel(), QStringLiteral("Directory"));
             EXPECT_TRUE(a.pushEnabled);
         }},
        {"accounts without a device", R"({"accounts": [{"id": 1, "identityKind": "platform"}, "x", null]})",
         [](const Json &j) {
             // A missing device object yields a default device, not a failure, and the entries "x"
             // and null are dropped from the accounts.
             const DeviceAccounts d = DeviceAccounts::fromJson(j);
             EXPECT_TRUE(d.device.pushEnabled);
             EXPECT_FALSE(d.device.hasBiometricKey);
             EXPECT_EQ(d.device.deviceName, std::nullopt);
             ASSERT_EQ(d.accounts.size(), 1);
             EXPECT_EQ(d.accounts[0].kindLabel(), QStringLiteral("Platform"));
         }},
        {"enrollment details", R"({"reason": "USED", "orgId": "seven", "kind": "ad", "expiresAt": 5, "roleSource": "job_title"})",
         [](const Json &j) {
             // The unreadable orgId and the numeric expiresAt must not throw; the invite's reason
             // still has to come through.
             const EnrollmentDetails d = EnrollmentDetails::fromJson(j);
             EXPECT_EQ(d.reason, InviteReason::used);
             EXPECT_EQ(d.roleLabel(), QStringLiteral("Job title"));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.check(parse(c.json));
    }
}

// The strict side of the readers: a flag sent as the text "true" throws although ttlSeconds
// accepts "90", and one item with a list as its e-mail fails the entire page although an item that
// is no object is merely skipped.
TEST(ServerRecords, AMemberOfAnotherTypeFailsTheWholeRecord)
{
    const struct {
        const char *json;
        std::function<void(const Json &)> read;
    } cases[] = {
        {R"({"requester": 5})", [](const Json &j) { Challenge::fromJson(j); }},
        {R"({"status": 1})", [](const Json &j) { Challenge::fromJson(j); }},
        {R"({"requireBiometric": "true"})", [](const Json &j) { Challenge::fromJson(j); }},
        {R"({"resource": {"id": 4}})", [](const Json &j) { Challenge::fromJson(j); }},
        {R"({"location": {"country": false}})", [](const Json &j) { Challenge::fromJson(j); }},
        {R"({"risk": {"level": 3}})", [](const Json &j) { Challenge::fromJson(j); }},
        {R"({"flow": 2})", [](const Json &j) { ActivityItem::fromJson(j); }},
        {R"({"items": [], "nextCursor": 2})", [](const Json &j) { ActivityPage::fromJson(j); }},
        {R"({"items": [{"email": []}]})", [](const Json &j) { ActivityPage::fromJson(j); }},
        {R"({"pushEnabled": "yes"})", [](const Json &j) { RemoteAccount::fromJson(j); }},
        {R"({"device": {"deviceName": 1}})", [](const Json &j) { DeviceAccounts::fromJson(j); }},
        {R"({"kind": 1})", [](const Json &j) { EnrollmentDetails::fromJson(j); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_THROW(c.read(parse(c.json)), JsonTypeError);
    }
}

TEST(ServerRecords, AccountsCacheFormKeepsOrderAndNulls)
{
    const RemoteAccount account{.id = 4, .orgId = 2, .email = QStringLiteral("a@x"), .pushEnabled = false};
    const Json written = account.toJson();
    // Compared as text so that the member order and the explicit nulls are pinned, which a
    // comparison of parsed values need not show.
    EXPECT_EQ(written.dump(), R"({"id":4,"orgId":2,"tenantId":null,"tenantName":null,"email":"a@x",)"
                              R"("identityKind":null,"displayName":null,"pushEnabled":false,"requireBiometric":false})");
    EXPECT_EQ(RemoteAccount::fromJson(written), account);

    // An empty optional leaves that member as it was: push stays off, as in the original account,
    // while the third argument turns the biometric demand on.
    const RemoteAccount renamed = account.copyWith(QStringLiteral("Work"), std::nullopt, true);
    EXPECT_EQ(renamed.displayName, QStringLiteral("Work"));
    EXPECT_FALSE(renamed.pushEnabled);
    EXPECT_TRUE(renamed.requireBiometric);

    const DeviceAccounts accounts{
        .device = {.deviceName = QStringLiteral("Desk"), .enrolledAt = utc(2025, 3, 4, 5, 6, 7)},
        .accounts = {account},
    };
    const Json cached = accounts.toJson();
    // Times are written in UTC with three decimals and a Z, even when the milliseconds are zero.
    EXPECT_EQ(cached["device"].dump(), R"({"deviceName":"Desk","platform":null,"pushTransport":null,"pushEnabled":true,)"
                                       R"("hasBiometricKey":false,"enrolledAt":"2025-03-04T05:06:07.000Z","lastUsedAt":null})");
    // The cache is read by the same reader as server answers, so whatever toJson() writes, nulls
    // included, must be acceptable to it.
    const DeviceAccounts reread = DeviceAccounts::fromJson(cached);
    EXPECT_EQ(reread.device, accounts.device);
    EXPECT_EQ(reread.accounts, accounts.accounts);
}

TEST(JsonReaders, TypedNumbersAndStatusNames)
{
    const Json object = parse(R"({"whole": 7, "fraction": -7.9, "text": "7", "huge": 1e300})");
    // The typed reader truncates toward zero (-7.9 gives -7, not -8) and reports an absent member
    // as nullopt, but throws for text and for 1e300, which no qint64 can hold. The lenient reader
    // answers nullopt for that same value.
    EXPECT_EQ(json::truncatedNumber(object, "whole"), 7);
    EXPECT_EQ(json::truncatedNumber(object, "fraction"), -7);
    EXPECT_EQ(json::truncatedNumber(object, "absent"), std::nullopt);
    EXPECT_THROW(json::truncatedNumber(object, "text"), JsonTypeError);
    EXPECT_THROW(json::truncatedNumber(object, "huge"), JsonTypeError);
    EXPECT_EQ(json::lenientInt(object, "huge"), std::nullopt);

    EXPECT_EQ(challengeStatusName(ChallengeStatus::pending), QStringLiteral("pending"));
    EXPECT_EQ(challengeStatusName(ChallengeStatus::expired), QStringLiteral("expired"));
}

} // namespace
} // namespace quillmar
