#include "api/json_readers.h"
#include "api/format_error.h"
#include "enrollment/invite_payload.h"

#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace quillmar {
namespace {

const test::FakeClock clock;   // 2026-01-15 12:00 UTC

qint64 nowSeconds()
{
    return clock.now().toSecsSinceEpoch();
}

Json minimalPayload()
{
    return Json{{"tk", "tok-123"}, {"o", 7}, {"b", "https://Auth.Example.COM:443/base//"}};
}

QString compactOf(const Json &payload, QByteArray::Base64Options options = QByteArray::Base64UrlEncoding
                                                                             | QByteArray::OmitTrailingEquals)
{
    return QString::fromLatin1(QByteArray::fromStdString(payload.dump()).toBase64(options));
}

InviteProblem problemOf(const QString &text, std::optional<QString> *detail = nullptr)
{
    try {
        InvitePayload::parse(text, clock);
    } catch (const InviteException &error) {
        if (detail)
            *detail = error.detail();
        return error.problem();
    }
    ADD_FAILURE() << "no InviteException for " << text.toStdString();
    return InviteProblem::notAnInvite;
}

TEST(InvitePayload, ReadsEveryMemberOfACompactInvite)
{
    Json payload = minimalPayload();
    payload["x"] = nowSeconds() + 60;
    payload["k"] = "PLATFORM";
    payload["t"] = "12";
    payload["n"] = "Acme";
    payload["h"] = "acme.example";
    payload["e"] = "ann@acme.example";

    const auto invite = InvitePayload::parse(QStringLiteral("  ") + compactOf(payload) + QStringLiteral("\n"), clock);
    EXPECT_EQ(invite.token, "tok-123");
    EXPECT_EQ(invite.orgId, 7);
    EXPECT_EQ(invite.kind, EnrollmentKind::platform);
    EXPECT_EQ(invite.baseUrl, "https://auth.example.com/base");
    EXPECT_EQ(invite.tenantId, 12);
    EXPECT_EQ(invite.orgName, "Acme");
    EXPECT_EQ(invite.orgHost, "acme.example");
    EXPECT_EQ(invite.email, "ann@acme.example");
    EXPECT_EQ(invite.expiresAt, clock.now().addSecs(60));
}

TEST(InvitePayload, AbsentOptionalMembersGiveNothingAndTheAdKind)
{
    const auto invite = InvitePayload::parse(compactOf(minimalPayload()), clock);
    EXPECT_EQ(invite.kind, EnrollmentKind::ad);
    EXPECT_FALSE(invite.tenantId || invite.orgName || invite.orgHost || invite.email || invite.expiresAt);
}

TEST(InvitePayload, AcceptsCompactInvitesInEitherBase64AlphabetWithOrWithoutPadding)
{
    // The name's bytes encode to "/" in the standard alphabet and "_" in the URL-safe one,
    // and the length needs padding, so every form below differs from the others.
    Json payload = minimalPayload();
    payload["n"] = "\xC3\xBF\xC3\xBF" "a";
    const QString urlSafe = compactOf(payload);
    ASSERT_TRUE(urlSafe.contains(QLatin1Char('_')) || urlSafe.contains(QLatin1Char('-')));
    ASSERT_NE(urlSafe.size() % 4, 0);

    const QString forms[] = {
        urlSafe,
        compactOf(payload, QByteArray::Base64UrlEncoding | QByteArray::KeepTrailingEquals),
        compactOf(payload, QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals),
        compactOf(payload, QByteArray::Base64Encoding | QByteArray::KeepTrailingEquals),
    };
    for (const QString &form : forms) {
        SCOPED_TRACE(form.toStdString());
        const auto invite = InvitePayload::parse(form, clock);
        EXPECT_EQ(invite.token, "tok-123");
        EXPECT_EQ(invite.orgName, QString::fromUtf8("\xC3\xBF\xC3\xBF" "a"));
    }
}

TEST(InvitePayload, ReadsEveryLinkForm)
{
    const QString d = compactOf(minimalPayload());
    const struct {
        QString link;
        QString token;
        qint64 orgId;
        EnrollmentKind kind;
        std::optional<QString> baseUrl;
        std::optional<qint64> tenantId;
        std::optional<QString> email;
    } cases[] = {
        {"quillmar://enroll?d=" + d, "tok-123", 7, EnrollmentKind::ad, "https://auth.example.com/base", {}, {}},
        {"QUILLMAR://ENROLL?v=2&d=" + d, "tok-123", 7, EnrollmentKind::ad, "https://auth.example.com/base", {}, {}},
        {"quillmar:enroll?d=" + d, "tok-123", 7, EnrollmentKind::ad, "https://auth.example.com/base", {}, {}},
        {"quillmar:/enroll?d=" + d, "tok-123", 7, EnrollmentKind::ad, "https://auth.example.com/base", {}, {}},
        // Query values are form-decoded: "+" is a space, escapes are decoded.
        {"quillmar://ad-enroll?token=a+b%2Bc&orgId=42&tenantId=9&email=ann%40x.example", "a b+c", 42,
         EnrollmentKind::ad, {}, 9, "ann@x.example"},
        {"quillmar://Mfa-Push-Enroll?token=t&orgId=-3&tenantId=nine&email=", "t", -3, EnrollmentKind::platform, {},
         {}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        const auto invite = InvitePayload::parse(c.link, clock);
        EXPECT_EQ(invite.token, c.token);
        EXPECT_EQ(invite.orgId, c.orgId);
        EXPECT_EQ(invite.kind, c.kind);
        EXPECT_EQ(invite.baseUrl, c.baseUrl);
        EXPECT_EQ(invite.tenantId, c.tenantId);
        EXPECT_EQ(invite.email, c.email);
        EXPECT_FALSE(invite.expiresAt);
    }
}

TEST(InvitePayload, NamesTheProblemOfEveryUnusableText)
{
    const auto withPayload = [](const std::function<void(Json &)> &change) {
        Json payload = minimalPayload();
        change(payload);
        return compactOf(payload);
    };
    const struct {
        QString text;
        InviteProblem problem;
        std::optional<QString> detail;
    } cases[] = {
        {"   \t ", InviteProblem::notAnInvite, "empty"},
        {"hello there", InviteProblem::notAnInvite, {}},
        {"ABCDEFGHIJKLMNOPQRSTUVW", InviteProblem::notAnInvite, {}},   // 23 characters are never tried
        {"quillmar://signin?code=x&state=y", InviteProblem::notAnInvite, "signin"},
        {"quillmar://Other", InviteProblem::notAnInvite, "other"},
        {"quillmar://enroll?v=2", InviteProblem::malformed, "missing d"},
        {"quillmar://enroll?d=", InviteProblem::malformed, "missing d"},
        {"quillmar://ad-enroll?orgId=4", InviteProblem::malformed, "legacy link needs token and orgId"},
        {"quillmar://ad-enroll?token=&orgId=4", InviteProblem::malformed, "legacy link needs token and orgId"},
        {"quillmar://mfa-push-enroll?token=t&orgId=4x", InviteProblem::malformed,
         "legacy link needs token and orgId"},
        {withPayload([](Json &p) { p["o"] = "abc"; }), InviteProblem::malformed, "payload needs tk and o"},
        {withPayload([](Json &p) { p["tk"] = ""; }), InviteProblem::malformed, "payload needs tk and o"},
        {withPayload([](Json &p) { p.erase("o"); }), InviteProblem::malformed, "payload needs tk and o"},
        {withPayload([](Json &p) { p.erase("b"); }), InviteProblem::malformed, "payload needs b"},
        {withPayload([](Json &p) { p["b"] = 5; }), InviteProblem::malformed, "payload needs b"},
        {withPayload([](Json &p) { p["b"] = "auth.example.com"; }), InviteProblem::malformed,
         "bad base url: auth.example.com"},
        {withPayload([](Json &p) { p["b"] = "http://auth.example.com"; }), InviteProblem::insecureBaseUrl,
         "http://auth.example.com"},
        {withPayload([](Json &p) { p["b"] = "ftp://10.0.0.1"; }), InviteProblem::insecureBaseUrl, "ftp://10.0.0.1"},
        {withPayload([](Json &p) { p["x"] = nowSeconds() - 1; }), InviteProblem::expired, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        std::optional<QString> detail;
        EXPECT_EQ(problemOf(c.text, &detail), c.problem);
        EXPECT_EQ(detail, c.detail);
    }
}

TEST(InvitePayload, ReportsAnUndecodablePayloadWithItsCause)
{
    const QString cases[] = {
        QString(25, QLatin1Char('A')),                                  // 4n+1 characters
        QString::fromLatin1(QByteArray("[1,2,3] and more").toBase64()),  // not JSON
        QString::fromLatin1(QByteArray("[1,2,3,4,5,6,7,8,9]").toBase64()),  // JSON, but no object
        QString::fromLatin1(QByteArray("{\"tk\":\"\xFF\xFE\",\"o\":1,\"b\":\"https://a.example\"}").toBase64()),  // not UTF-8
        "quillmar://enroll?d=" + QString(24, QLatin1Char('!')),
    };
    for (const QString &text : cases) {
        SCOPED_TRACE(text.toStdString());
        std::optional<QString> detail;
        EXPECT_EQ(problemOf(text, &detail), InviteProblem::malformed);
        ASSERT_TRUE(detail);
        EXPECT_TRUE(detail->startsWith(QLatin1String("undecodable payload: "))) << detail->toStdString();
    }
}

TEST(InvitePayload, ReadsTheOrganisationFromANumberOrADecimalText)
{
    const struct {
        Json o;
        qint64 orgId;
    } cases[] = {{42, 42}, {"42", 42}, {42.9, 42}, {-7.5, -7}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.o.dump());
        Json payload = minimalPayload();
        payload["o"] = c.o;
        EXPECT_EQ(InvitePayload::parse(compactOf(payload), clock).orgId, c.orgId);
    }
}

TEST(InvitePayload, AcceptsPlainHttpOnlyForPrivateHostsAndIpAddresses)
{
    const struct {
        const char *base;
        std::optional<QString> normalised;
    } cases[] = {
        {"http://10.1.2.3:8080/", "http://10.1.2.3:8080"},
        {"http://203.0.113.9", "http://203.0.113.9"},
        {"http://[2001:db8::1]:80/api", "http://[2001:db8::1]/api"},
        {"http://intranet", "http://intranet"},
        {"http://server.local", "http://server.local"},
        {"http://auth.example.com", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.base);
        Json payload = minimalPayload();
        payload["b"] = c.base;
        const auto invite = InvitePayload::tryParse(compactOf(payload), clock);
        EXPECT_EQ(invite ? invite->baseUrl : std::nullopt, c.normalised);
    }
}

TEST(InvitePayload, ExpiresStrictlyAfterItsInstantOnTheDeviceClock)
{
    Json payload = minimalPayload();
    payload["x"] = nowSeconds() + 60;
    const auto invite = InvitePayload::parse(compactOf(payload), clock);

    test::FakeClock later(clock.now());
    later.advance(60'000);
    EXPECT_FALSE(invite.isExpired(later));   // exactly at the instant is not yet expired
    later.advance(1);
    EXPECT_TRUE(invite.isExpired(later));
    EXPECT_FALSE(InvitePayload::parse(compactOf(minimalPayload()), clock).isExpired(later));
}

TEST(InvitePayload, ExpiryInstantsOutOfEveryRangeStayHarmless)
{
    const auto expiryOf = [](const Json &x) {
        Json payload = minimalPayload();
        payload["x"] = x;
        return InvitePayload::parse(compactOf(payload), clock).expiresAt;
    };
    for (const Json &x : {Json(std::numeric_limits<qint64>::max()), Json("9223372036854775807")}) {
        SCOPED_TRACE(x.dump());
        const auto expiresAt = expiryOf(x);
        ASSERT_TRUE(expiresAt);
        EXPECT_TRUE(expiresAt->isValid());
        EXPECT_GT(*expiresAt, clock.now().addYears(1000));
    }
    EXPECT_FALSE(expiryOf(1e300));   // no integer: counts as missing
    EXPECT_FALSE(expiryOf("soon"));

    Json payload = minimalPayload();
    payload["x"] = std::numeric_limits<qint64>::min();
    EXPECT_EQ(problemOf(compactOf(payload)), InviteProblem::expired);
}

TEST(InvitePayload, ANonTextOptionalMemberIsATypeErrorThatTryParsePassesOn)
{
    for (const char *key : {"k", "n", "h", "e"}) {
        SCOPED_TRACE(key);
        Json payload = minimalPayload();
        payload[key] = 5;
        EXPECT_THROW(InvitePayload::tryParse(compactOf(payload), clock), JsonTypeError);
        payload[key] = nullptr;
        EXPECT_TRUE(InvitePayload::tryParse(compactOf(payload), clock));
    }
    EXPECT_FALSE(InvitePayload::tryParse(QStringLiteral("quillmar://signin"), clock));
}

TEST(InviteException, WritesItsProblemAndDetail)
{
    EXPECT_EQ(InviteException(InviteProblem::malformed, QStringLiteral("missing d")).toString(),
              "InviteException(malformed: missing d)");
    EXPECT_EQ(InviteException(InviteProblem::insecureBaseUrl).toString(), "InviteException(insecureBaseUrl: null)");
    EXPECT_STREQ(InviteException(InviteProblem::expired).what(), "InviteException(expired: null)");
}

TEST(InvitePayload, NormalisesBaseUrls)
{
    const struct {
        const char *text;
        const char *normalised;
    } cases[] = {
        {"  HTTPS://Auth.Example.COM:443/Tenant/Path//  ", "https://auth.example.com/Tenant/Path"},
        {"https://auth.example.com/", "https://auth.example.com"},
        {"https://auth.example.com:80", "https://auth.example.com:80"},
        {"http://auth.example.com:80/", "http://auth.example.com"},
        {"http://auth.example.com:443", "http://auth.example.com:443"},
        {"http://10.0.0.2:8080", "http://10.0.0.2:8080"},
        {"https://auth.example.com/a?x=1#frag", "https://auth.example.com/a"},
        {"https://user:secret@auth.example.com", "https://auth.example.com"},
        {"https://[FE80::0001]:8443/", "https://[fe80::1]:8443"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(InvitePayload::normalizeBaseUrl(QString::fromUtf8(c.text)), c.normalised);
    }
    EXPECT_THROW(InvitePayload::normalizeBaseUrl(QStringLiteral("https://exa mple.com")), FormatError);
    EXPECT_THROW(InvitePayload::normalizeBaseUrl(QStringLiteral("https://host:99999")), FormatError);
}

TEST(InvitePayload, WithBaseUrlKeepsTheTextAsGiven)
{
    const auto invite = InvitePayload::parse(compactOf(minimalPayload()), clock);
    const auto moved = invite.withBaseUrl(QStringLiteral("https://Other.example/"));
    EXPECT_EQ(moved.baseUrl, "https://Other.example/");
    EXPECT_EQ(moved.withBaseUrl(invite.baseUrl), invite);
}

TEST(InvitePayload, DecodesBase64UrlOrRefusesIt)
{
    EXPECT_EQ(InvitePayload::decodeBase64Url(QStringLiteral(" -_8 ")), QByteArray("\xFB\xFF", 2));
    EXPECT_EQ(InvitePayload::decodeBase64Url(QStringLiteral("YWI=")), QByteArray("ab"));
    EXPECT_EQ(InvitePayload::decodeBase64Url(QStringLiteral("YWI")), QByteArray("ab"));
    try {
        InvitePayload::decodeBase64Url(QStringLiteral("YWJjZ"));
        ADD_FAILURE() << "a length of 4n+1 was accepted";
    } catch (const FormatError &error) {
        EXPECT_STREQ(error.what(), "not a valid base64 length");
    }
    EXPECT_THROW(InvitePayload::decodeBase64Url(QStringLiteral("YW.j")), FormatError);
    EXPECT_THROW(InvitePayload::decodeBase64Url(QString::fromUtf8("YWé=")), FormatError);
}

TEST(EnrollmentKind, ParsesOnlyTheWordPlatformAsPlatform)
{
    EXPECT_EQ(parseEnrollmentKind(QStringLiteral("PLATFORM")), EnrollmentKind::platform);
    EXPECT_EQ(parseEnrollmentKind(QStringLiteral("platform2")), EnrollmentKind::ad);
    EXPECT_EQ(parseEnrollmentKind(QString()), EnrollmentKind::ad);
    EXPECT_EQ(parseEnrollmentKind(std::nullopt), EnrollmentKind::ad);
    EXPECT_EQ(enrollmentKindWire(EnrollmentKind::platform), "platform");
    EXPECT_EQ(enrollmentKindWire(EnrollmentKind::ad), "ad");
}

} // namespace
} // namespace quillmar
