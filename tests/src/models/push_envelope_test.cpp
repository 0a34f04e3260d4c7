/*
 * Checks how a push payload becomes an envelope and how the kinds of a challenge are read and
 * written. The first test is a table: each row pairs a JSON payload with the envelope it must
 * give, or with none where it must be refused, and one loop compares field by field. The other two
 * cover the default flow and the kind names, and the tests share no state.
 */
#include "models/push_envelope.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

QDateTime utc(int year, int month, int day, int hour, int minute, int second, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::UTC);
}

TEST(PushEnvelope, ParsesWhatAPushCarries)
{
    struct Row {
        const char *name;
        Json payload;
        // None means that the payload must be refused as a whole.
        std::optional<PushEnvelope> expected;
    };
    // Just the fields without which no envelope is made, for rows that are about the optional
    // ones.
    const Json minimal = {{"challenge_id", "c1"}, {"fetch_token", "t1"}, {"org_id", "12"}};
    // Builds the expected envelope from the required fields and then applies the given changes in
    // turn. Without changes the other fields keep their defaults, so such rows also check that the
    // parser sets nothing extra.
    const auto envelope = [](QString id, QString token, qint64 orgId, auto &&...changes) {
        PushEnvelope e;
        e.challengeId = std::move(id);
        e.fetchToken = std::move(token);
        e.orgId = orgId;
        (changes(e), ...);
        return e;
    };
    // Works on a copy, so one row's fields do not reach the next; a key present in both takes the
    // value from extra.
    const auto with = [&](Json extra) {
        Json payload = minimal;
        payload.update(extra);
        return payload;
    };

    // A required field that does not read refuses the payload: the organisation may be 12 or "12",
    // but not "12a", 12.5 or " 12". An optional one is just left unset, as the expiry "tomorrow"
    // shows. Offsets are turned into UTC: 10:00 at +02:00 is 08:00, and 10:00:00.5 at -01:30 is
    // 11:30:00.500.
    const Row rows[] = {
        {"snake and camel keys mix", {{"challengeId", "c1"}, {"fetch_token", "t1"}, {"org_id", 12}},
         envelope("c1", "t1", 12)},
        {"camel keys", {{"challengeId", "c1"}, {"fetchToken", "t1"}, {"orgId", "12"}}, envelope("c1", "t1", 12)},
        // The first key wins only when it holds a value; a null falls through to the second.
        {"null first key", {{"challenge_id", nullptr}, {"challengeId", "c2"}, {"fetch_token", "t1"}, {"org_id", 1}},
         envelope("c2", "t1", 1)},
        {"numbers are read as their text", {{"challenge_id", 4711}, {"fetch_token", "t1"}, {"org_id", 12}},
         envelope("4711", "t1", 12)},
        {"organisation 12a", {{"challenge_id", "c1"}, {"fetch_token", "t1"}, {"org_id", "12a"}}, std::nullopt},
        {"organisation 12.5", {{"challenge_id", "c1"}, {"fetch_token", "t1"}, {"org_id", 12.5}}, std::nullopt},
        {"organisation with a space", {{"challenge_id", "c1"}, {"fetch_token", "t1"}, {"org_id", " 12"}},
         std::nullopt},
        {"challenge id \"null\"", {{"challenge_id", "null"}, {"fetch_token", "t1"}, {"org_id", 12}}, std::nullopt},
        {"empty fetch token", {{"challenge_id", "c1"}, {"fetch_token", ""}, {"org_id", 12}}, std::nullopt},
        {"no fetch token", {{"challenge_id", "c1"}, {"org_id", 12}}, std::nullopt},
        {"no organisation", {{"challenge_id", "c1"}, {"fetch_token", "t1"}}, std::nullopt},
        {"not an object", Json::array({"c1", "t1", 12}), std::nullopt},
        {"every optional field", with({{"flow", "push"}, {"base_url", "https://idp.acme.test"},
                                       {"user_email", "ana@acme.test"}, {"email", "other@acme.test"},
                                       {"bindingMessage", "Sign in to VPN"}, {"kind", "PAM_REVEAL"},
                                       {"appName", "Vault"}, {"unknown", "ignored"}}),
         envelope("c1", "t1", 12, [](PushEnvelope &e) {
             e.flow = QStringLiteral("push");
             e.baseUrl = QStringLiteral("https://idp.acme.test");
             // The payload holds both addresses; user_email wins over email as long as it is not
             // empty.
             e.email = QStringLiteral("ana@acme.test");
             e.bindingMessage = QStringLiteral("Sign in to VPN");
             e.kind = ChallengeKind::pamReveal;
             e.appName = QStringLiteral("Vault");
         })},
        {"empty user_email falls back to email", with({{"user_email", ""}, {"email", "ana@acme.test"}}),
         envelope("c1", "t1", 12, [](PushEnvelope &e) { e.email = QStringLiteral("ana@acme.test"); })},
        {"expiry with an offset", with({{"expires_at", "2025-01-01T10:00:00+02:00"}}),
         envelope("c1", "t1", 12, [](PushEnvelope &e) { e.expiresAt = utc(2025, 1, 1, 8, 0, 0); })},
        {"expiry with a fraction", with({{"expiresAt", "2025-01-01T10:00:00.250Z"}}),
         envelope("c1", "t1", 12, [](PushEnvelope &e) { e.expiresAt = utc(2025, 1, 1, 10, 0, 0, 250); })},
        {"expiry with a fraction and an offset", with({{"expires_at", "2025-01-01T10:00:00.5-01:30"}}),
         envelope("c1", "t1", 12, [](PushEnvelope &e) { e.expiresAt = utc(2025, 1, 1, 11, 30, 0, 500); })},
        {"expiry that is no time", with({{"expires_at", "tomorrow"}}), envelope("c1", "t1", 12)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto parsed = PushEnvelope::tryParse(row.payload);
        // Has to stop the test on a mismatch, because the checks below read both values.
        ASSERT_EQ(parsed.has_value(), row.expected.has_value());
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->challengeId, row.expected->challengeId);
        EXPECT_EQ(parsed->fetchToken, row.expected->fetchToken);
        EXPECT_EQ(parsed->orgId, row.expected->orgId);
        EXPECT_EQ(parsed->flow, row.expected->flow);
        EXPECT_EQ(parsed->baseUrl, row.expected->baseUrl);
        EXPECT_EQ(parsed->email, row.expected->email);
        EXPECT_EQ(parsed->bindingMessage, row.expected->bindingMessage);
        EXPECT_EQ(parsed->kind, row.expected->kind);
        EXPECT_EQ(parsed->appName, row.expected->appName);
        EXPECT_EQ(parsed->expiresAt, row.expected->expiresAt);
        if (parsed->expiresAt) {
            // QDateTime compares moments, so 10:00+02:00 equals 08:00 UTC; the comparison above
            // would not notice an expiry left in its offset.
            EXPECT_EQ(parsed->expiresAt->timeSpec(), Qt::UTC);
        }
        // A payload names no deployment, so the parser must leave this open even when a base URL
        // is given.
        EXPECT_EQ(parsed->deploymentId, std::nullopt);
    }
}

TEST(PushEnvelope, FlowDefaultsToTheDirectoryFlowInAnyCase)
{
    const Json base = {{"challenge_id", "c1"}, {"fetch_token", "t1"}, {"org_id", 1}};
    const auto flowOf = [&](std::optional<const char *> flow) {
        Json payload = base;
        // Without a value the key is left out altogether, which is how the default is reached.
        if (flow)
            payload["flow"] = *flow;
        // value() throws if the payload was refused, so a broken base payload cannot go unnoticed.
        return PushEnvelope::tryParse(payload).value();
    };
    EXPECT_EQ(flowOf(std::nullopt).flow, "ad");
    EXPECT_TRUE(flowOf(std::nullopt).isAdFlow());
    EXPECT_TRUE(flowOf("AD").isAdFlow());
    // The flow is kept as it was sent; only the question whether it is the directory flow ignores
    // case.
    EXPECT_EQ(flowOf("AD").flow, "AD");
    EXPECT_FALSE(flowOf("push").isAdFlow());
}

TEST(ChallengeKind, ParsesWireNamesInAnyCase)
{
    // A name that matches no kind gives other, while a null or missing text gives no kind at all.
    const struct {
        std::optional<QString> text;
        std::optional<ChallengeKind> kind;
    } cases[] = {
        {QStringLiteral("PAM_REVEAL"), ChallengeKind::pamReveal},
        {QStringLiteral("device_add"), ChallengeKind::deviceAdd},
        {QStringLiteral("Ad"), ChallengeKind::ad},
        {QStringLiteral("vpn"), ChallengeKind::other},   // a name no member has
        {QString(), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(parseChallengeKind(c.text), c.kind);
    }
    EXPECT_EQ(challengeKindLabel(ChallengeKind::pamReveal), "Password reveal");
    EXPECT_EQ(challengeKindLabel(ChallengeKind::other), "Sign-in request");
    EXPECT_EQ(challengeKindWire(ChallengeKind::deviceAdd), "device_add");
    // The name received is not kept: "vpn" reads as other, and other is written as an empty
    // string.
    EXPECT_EQ(challengeKindWire(ChallengeKind::other), "");
}

} // namespace
} // namespace quillmar
