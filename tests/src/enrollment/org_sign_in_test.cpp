/*
 * Tests an organisation's browser sign-in from the typed address to the enrolled device. start()
 * stores one pending record holding the state, the code verifier and the start time, and returns
 * the page to open. complete() checks the callback against that record before it exchanges the
 * code, and the flow it returns then finishes the enrollment. The tests share the fixture's
 * storage, clock and test server, so they can read the stored text, move time on and look at what
 * was sent. They also pin which failures clear the record and which leave it for a later callback.
 */
#include "enrollment_fixture.h"

#include "enrollment/org_sign_in.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <string>

namespace quillmar {
namespace {

using test::runTask;

const QString owner = QStringLiteral("ann@acme.example");

class OrgSignInTest : public test::EnrollmentFixture {
protected:
    // Starts a sign-in and hands back the pending record it stored.
    PendingOrgSignIn started()
    {
        // The returned page is not needed here. Each start replaces the record before it, so a
        // table case that calls this does not depend on what the previous case left behind.
        runTask(signIn.start(QStringLiteral("acme.example.com")));
        return signIn.pending().value();
    }

    // What the server's sign-in page sends back for the pending sign-in, with the query
    // members given (a null value leaves the member out).
    QUrl callback(const PendingOrgSignIn &pending, std::optional<QString> state = {},
                  std::optional<QString> code = {}, std::optional<QString> base = {})
    {
        // The values are percent-encoded so that a reserved character in them, such as the & or #
        // of an address, cannot end the query member early.
        QString query = QStringLiteral("state=") + QUrl::toPercentEncoding(state.value_or(pending.state));
        // value_or evaluates its argument even when a code was given, so every call approves a
        // sign-in at the endpoints, whether or not the resulting code is used.
        const QString grant = code.value_or(endpoints->approveBrowserSignIn(
            OrgSignIn::challengeFor(pending.codeVerifier), owner, firstOrg));
        // Null and empty differ here: a null text leaves the member out, while an empty one is
        // sent as "&code=" with nothing after it.
        if (!grant.isNull())
            query += QStringLiteral("&code=") + QUrl::toPercentEncoding(grant);
        const QString b = base.value_or(server->baseUrl());
        if (!b.isNull())
            query += QStringLiteral("&b=") + QUrl::toPercentEncoding(b);
        return QUrl(QStringLiteral("quillmar://signin?") + query);
    }

    // Folds the result into one text that a table can compare: "completed", or "restart: " or
    // "retry: " followed by the message. An exception of another type is not caught and fails the
    // test.
    std::string outcome(const QUrl &uri)
    {
        try {
            runTask(signIn.complete(uri));
            return "completed";
        } catch (const SignInFailure &failure) {
            return std::string(failure.restart() ? "restart: " : "retry: ") + failure.message().toStdString();
        }
    }

    // The fixture's members belong to the base class, so they are constructed before this one and
    // destroyed after it.
    OrgSignIn signIn{registry, enrollment, storage, clock};
};

TEST(OrgSignInStatic, ChallengeIsTheUnpaddedBase64UrlSha256OfTheVerifier)
{
    // RFC 7636, appendix B.
    EXPECT_EQ(OrgSignIn::challengeFor(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(OrgSignInStatic, NormalizeOrgAddressKeepsTheHostAndAnUnusualPort)
{
    const struct {
        const char *typed;
        const char *address;   // nothing: no organisation address
    } cases[] = {
        {"  Acme.Example.com  ", "acme.example.com"},
        {"acme.example.com:443/login", "acme.example.com"},
        {"acme.example.com:8443", "acme.example.com:8443"},
        {"http://intranet.example:80", "intranet.example"},
        {"https://acme.example.com:80", "acme.example.com:80"},
        {"http://10.0.0.5:8080", "10.0.0.5:8080"},
        {"acme", nullptr},   // a single word
        {"   ", nullptr},
        {"https://", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        const auto address = OrgSignIn::normalizeOrgAddress(QString::fromLatin1(c.typed));
        if (c.address)
            EXPECT_EQ(address, QString::fromLatin1(c.address));
        else
            EXPECT_FALSE(address);
    }
}

TEST_F(OrgSignInTest, StartStoresFreshSecretsAndGivesTheSignInPage)
{
    // The typed text has a scheme, capitals and a path. The record keeps only the lower-case host
    // and the port, because 8443 is not the default for https.
    const QUrl page = runTask(signIn.start(QStringLiteral("https://Acme.Example.com:8443/some/path")));

    const auto pending = signIn.pending();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->orgHost, "acme.example.com:8443");
    EXPECT_EQ(pending->startedAt, clock.now());
    // Unpadded base64url needs 43 characters for 32 bytes: 256 bits at six bits a character is
    // 42.67, rounded up.
    const QRegularExpression secret(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    EXPECT_TRUE(secret.match(pending->state).hasMatch());
    EXPECT_TRUE(secret.match(pending->codeVerifier).hasMatch());
    EXPECT_NE(pending->state, pending->codeVerifier);
    EXPECT_EQ(page.toString(QUrl::FullyEncoded),
              QStringLiteral("https://acme.example.com:8443/authenticator/signin?state=%1&code_challenge=%2"
                             "&code_challenge_method=S256&client=quillmar-authenticator")
                  .arg(pending->state, OrgSignIn::challengeFor(pending->codeVerifier)));
    // Pins the storage key, the member names and the UTC time format, which a record written
    // before an update still has to match. Parsing and dumping the stored text takes whitespace
    // out of the comparison.
    EXPECT_EQ(Json::parse(storage.values.value(QStringLiteral("pending_org_signin_v1")).toStdString()).dump(),
              Json({{"orgHost", "acme.example.com:8443"},
                    {"state", pending->state.toStdString()},
                    {"codeVerifier", pending->codeVerifier.toStdString()},
                    {"startedAt", "2026-01-15T12:00:00.000Z"}})
                  .dump());

    runTask(signIn.start(QStringLiteral("acme.example.com")));
    EXPECT_NE(signIn.pending()->state, pending->state);   // replaced, with new secrets
    EXPECT_EQ(signIn.pending()->orgHost, "acme.example.com");
}

TEST_F(OrgSignInTest, StartRefusesWhatIsNoSafeOrganisationAddress)
{
    const std::string example = "retry: Enter the address you open Quillmar at, like login.yourcompany.com.";
    const struct {
        const char *typed;
        std::string outcome;
    } cases[] = {
        {"acme", example},
        {"", example},
        {"http://acme.example.com",
         "retry: Only an IP address or a server on your private network can use http://. Use https:// for this "
         "address."},
    };
    // The outcome() helper runs complete(), so its prefixes are built again here for start().
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        try {
            runTask(signIn.start(QString::fromLatin1(c.typed)));
            // Without this line a start that wrongly succeeded would pass unnoticed, as the only
            // comparison is in the catch block.
            ADD_FAILURE() << "started";
        } catch (const SignInFailure &failure) {
            EXPECT_EQ(std::string(failure.restart() ? "restart: " : "retry: ") + failure.message().toStdString(),
                      c.outcome);
        }
    }
    EXPECT_FALSE(signIn.pending());
}

TEST_F(OrgSignInTest, PlainHttpNeedsTheUsersConsent)
{
    try {
        // A private address passes the address check, yet start() still throws until consent is
        // given. The host in the exception comes without its port.
        runTask(signIn.start(QStringLiteral("http://192.168.1.10:8080")));
        ADD_FAILURE() << "started without consent";
    } catch (const CleartextConfirmationNeeded &needed) {
        EXPECT_EQ(needed.host(), "192.168.1.10");
    }
    // The exception comes before anything is stored, so declining consent needs no clean-up.
    EXPECT_FALSE(signIn.pending());

    const QUrl page = runTask(signIn.start(QStringLiteral("http://192.168.1.10:8080"), true));
    // The query is left out of the comparison because it holds secrets that are new at each start.
    EXPECT_EQ(page.toString(QUrl::RemoveQuery), "http://192.168.1.10:8080/authenticator/signin");
    EXPECT_EQ(signIn.pending()->orgHost, "192.168.1.10:8080");
}

TEST_F(OrgSignInTest, CallbacksThatCannotCompleteAndWhetherTheRecordStays)
{
    const std::string incomplete = "restart: The sign-in page sent back an incomplete answer.";
    const std::string insecure = "restart: The server address in the answer is not secure.";
    // In the last three optionals, {} takes the valid default from callback(), QString() leaves
    // the member out and "" sends it empty. An error answer clears the record. The other rows keep
    // it, so the genuine callback can still complete afterwards. In the first row both "+" and
    // "%20" are read as spaces, which gives "You said no".
    const struct {
        const char *name;
        const char *raw;   // the whole callback, when it is not built from the pending sign-in
        std::optional<QString> state, code, base;   // a null text leaves the member out
        std::string outcome;
        bool kept;
    } cases[] = {
        {"error with description", "quillmar://signin?error=access_denied&error_description=You+said%20no", {}, {}, {},
         "restart: You said no", false},
        {"error alone", "quillmar://signin?error=access_denied&state=x", {}, {}, {},
         "restart: Signing in was cancelled.", false},
        {"wrong state", nullptr, QStringLiteral("forged"), {}, {},
         "restart: That sign-in didn't come from this app. Start again.", true},
        {"no code", nullptr, {}, QString(), {}, incomplete, true},
        {"empty code", nullptr, {}, QStringLiteral(""), {}, incomplete, true},
        {"no server", nullptr, {}, {}, QString(), incomplete, true},
        {"public http server", nullptr, {}, {}, QStringLiteral("http://acme.example.com"), insecure, true},
        {"no address", nullptr, {}, {}, QStringLiteral("not an address"), insecure, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh sign-in for each case, since the error rows clear the record.
        const PendingOrgSignIn pending = started();
        const QUrl uri = c.raw ? QUrl(QString::fromLatin1(c.raw)) : callback(pending, c.state, c.code, c.base);
        EXPECT_EQ(outcome(uri), c.outcome);
        EXPECT_EQ(signIn.pending().has_value(), c.kept);
    }
    // None of these callbacks led to a request: the checks all come before the exchange, so a
    // refused answer does not use up a code.
    EXPECT_EQ(server->count(QStringLiteral("/api/v1/device/appSignIn/exchange")), 0);
}

TEST_F(OrgSignInTest, ACallbackIsAcceptedUntil900SecondsHavePassed)
{
    const std::string expired = "restart: This sign-in has expired. Start again.";
    // Nothing has been started yet. A callback without a pending record is reported the same way
    // as one that came too late.
    EXPECT_EQ(outcome(callback(PendingOrgSignIn{.state = QStringLiteral("s")}, QStringLiteral("s"))), expired);

    PendingOrgSignIn pending = started();
    // The clock counts in milliseconds: 901 seconds is past the limit and clears the record, while
    // exactly 900 seconds, tried below, is still accepted.
    clock.advance(901'000);
    EXPECT_EQ(outcome(callback(pending)), expired);
    EXPECT_FALSE(signIn.pending());

    pending = started();
    clock.advance(900'000);
    EXPECT_EQ(outcome(callback(pending)), "completed");
    EXPECT_FALSE(signIn.pending());
}

// The whole road: the page is opened, the person signs in there, the callback returns, and
// the device is enrolled with the key whose public half the exchange sent.
TEST_F(OrgSignInTest, TheRightCallbackCompletesEvenAfterAForgedOne)
{
    const QUrl page = runTask(signIn.start(QStringLiteral("acme.example.com")));
    // The challenge is read from the page's own address, as a browser would deliver it. The
    // exchange therefore fits only if the stored verifier belongs to the link that was handed out.
    const QString challenge = QUrlQuery(page).queryItemValue(QStringLiteral("code_challenge"));
    const PendingOrgSignIn pending = signIn.pending().value();
    const QString code = endpoints->approveBrowserSignIn(challenge, owner, firstOrg);

    // The forged state is refused before the code is exchanged, so the same code and the same
    // record still work in the next call.
    EXPECT_EQ(outcome(callback(pending, QStringLiteral("forged"), code)),
              "restart: That sign-in didn't come from this app. Start again.");
    const OrgSignInCompletion completion = runTask(signIn.complete(callback(pending, {}, code)));

    EXPECT_FALSE(signIn.pending());
    // An assertion that stops the test, because std::get further down would throw on any other
    // step.
    ASSERT_TRUE(std::holds_alternative<SignInToken>(completion.step));
    EXPECT_EQ(completion.flow->server(), server->baseUrl());
    EXPECT_EQ(completion.flow->org()->orgName, "Acme");
    EXPECT_EQ(server->last(QStringLiteral("/api/v1/device/appSignIn/exchange"))->json()["deviceName"],
              "DESKTOP-TEST");

    const EnrollmentResult result = runTask(completion.flow->finish(std::get<SignInToken>(completion.step)));
    EXPECT_EQ(result.deployment.orgIds, QList<qint64>{firstOrg});
    EXPECT_EQ(result.deployment.orgName, "Acme");
    // The key sent in the exchange has to be the one the enrollment ends up with. A key pair made
    // anew in finish() would break this.
    EXPECT_EQ(server->last(QStringLiteral("/api/v1/device/appSignIn/exchange"))->json()["publicKey"],
              result.deployment.apiPublicKey->toStdString());
}

TEST_F(OrgSignInTest, AStoredRecordIsReadOnlyWhenWhole)
{
    // The state, verifier and start time are required and must have the right type, while a
    // missing or mistyped orgHost is tolerated. 13:00 at +01:00 is 12:00 UTC, the fixture's
    // current time, so both readable rows give the same startedAt.
    const struct {
        const char *stored;
        bool readable;
    } cases[] = {
        {R"({"state":"s","codeVerifier":"v","startedAt":"2026-01-15T13:00:00+01:00"})", true},
        {R"({"orgHost":7,"state":"s","codeVerifier":"v","startedAt":"2026-01-15T12:00:00.000Z"})", true},
        {R"({"state":"s","codeVerifier":"v","startedAt":"yesterday"})", false},
        {R"({"state":1,"codeVerifier":"v","startedAt":"2026-01-15T12:00:00Z"})", false},
        {R"({"state":"s","startedAt":"2026-01-15T12:00:00Z"})", false},
        {R"(["state"])", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        // Writes to the storage directly, as start() could not produce these damaged records.
        storage.values.insert(QStringLiteral("pending_org_signin_v1"), QString::fromLatin1(c.stored));
        const auto pending = signIn.pending();
        ASSERT_EQ(pending.has_value(), c.readable);
        if (pending) {
            EXPECT_EQ(pending->startedAt, clock.now());
        }
    }
    // A storage that fails to read counts as having no record, and the failure does not reach the
    // caller.
    storage.failReads = true;
    EXPECT_FALSE(signIn.pending());

    storage.failReads = false;
    // The last text stored was one that pending() does not accept. cancel() removes the key all
    // the same, without needing a readable record.
    signIn.cancel();
    EXPECT_FALSE(storage.values.contains(QStringLiteral("pending_org_signin_v1")));
}

} // namespace
} // namespace quillmar
