/*
 * Runs the app's sign-in against a fake server, from the typed address and password to a stored
 * enrollment. A flow keeps a login ticket between its steps: signIn obtains the first, later
 * answers may replace it, and a token ends it, after which finish enrolls the device. Most tests
 * plant one server answer, run one step and compare its outcome as a line of text, so the tables
 * can cover many answers. The fixture provides the server, the registry of deployments and the key
 * host, whose recorded calls show which keys were made. Its constructor here also sets the owner
 * against whom other people are refused.
 */
#include "enrollment_fixture.h"

#include "api/api_failure.h"
#include "enrollment/app_sign_in.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace quillmar {
namespace {

using test::runTask;
using test::ServerAnswer;

const QString loginPath = QStringLiteral("/api/v1/device/login");
const QString exchangePath = QStringLiteral("/api/v1/device/appSignIn/exchange");
// The person the fixture reports as owner of this computer; sign-ins with another address are
// refused.
const QString owner = QStringLiteral("ann@acme.example");
// What the person reads when another person's sign-in is refused on this computer.
const std::string kAnotherPerson =
    "This computer is set up for ann@acme.example. A computer can hold one person's accounts, in any number of "
    "tenants. Remove ann@acme.example's accounts first to add someone else.";

// Shows an absent value as "-", so that a table row can tell it from an empty text or a zero.
std::string optionalText(const auto &value)
{
    if (!value)
        return "-";
    // The branch has to be chosen at compile time, since std::to_string does not take a QString
    // and a number has no toStdString.
    if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, QString>)
        return value->toStdString();
    else
        return std::to_string(*value);
}

// One line per outcome, so a table can name what it expects.
std::string summary(const SignInStep &step)
{
    // One overload for each alternative of SignInStep: std::visit does not compile if one is
    // missing, so a new kind of step has to be given its text here.
    struct {
        std::string operator()(const SignInToken &t) const
        {
            // The four values go into a single call of arg, which replaces the markers in one
            // pass; a token that contained "%2" would be left alone.
            return QStringLiteral("token %1 org %2 tenant %3 email %4")
                .arg(t.enrollmentToken, QString::number(t.orgId), QString::fromStdString(optionalText(t.tenantId)),
                     QString::fromStdString(optionalText(t.email)))
                .toStdString();
        }
        std::string operator()(const SignInAtLimit &limit) const
        {
            QString devices = QStringLiteral("at limit:");
            for (const SignInDevice &device : limit.devices)
                devices += QStringLiteral(" %1=%2").arg(QString::number(device.deviceId), device.deviceName);
            return devices.toStdString();
        }
        std::string operator()(const SignInPending &) const { return "pending"; }
        std::string operator()(const SignInNeedsCheck &check) const
        {
            return (QStringLiteral("check ") + signInCheckWire(check.check)).toStdString();
        }
    } visitor;
    return std::visit(visitor, step);
}

// Reduces a step to text whether it succeeds or fails. The prefix keeps what the message alone
// does not show: whether the person must start again or may retry the step.
std::string outcome(QCoro::Task<SignInStep> task)
{
    try {
        return summary(runTask(std::move(task)));
    } catch (const SignInFailure &failure) {
        // This has to be caught before the general handler, where the restart flag would be lost.
        return (QString::fromLatin1(failure.restart() ? "restart: " : "retry: ") + failure.message()).toStdString();
    } catch (...) {
        // For failures that are not a SignInFailure the text is the one describe would show.
        return (QStringLiteral("other: ") + AppSignIn::describe(std::current_exception())).toStdString();
    }
}

class AppSignInTest : public test::EnrollmentFixture {
protected:
    // Set for all tests of this fixture, so a test that wants a refusal only has to use another
    // address.
    AppSignInTest() { enrollment.setOwnerEmailProvider([] { return std::optional(owner); }); }

    // Takes the server address as a person would type it, so a test can vary its spelling.
    std::unique_ptr<AppSignIn> flowFor(const QString &typed)
    {
        return std::make_unique<AppSignIn>(registry, enrollment, typed);
    }
    std::unique_ptr<AppSignIn> flow() { return flowFor(server->baseUrl()); }

    QCoro::Task<SignInStep> signIn(AppSignIn &flow, const QString &email = owner)
    {
        return flow.signIn(QStringLiteral("Desk"), email, SignInOrg{.orgId = firstOrg}, QStringLiteral("pw"));
    }

    // The api key the latest sign-in made, read from the host's record of it.
    QString keyMadeBySignIn() const
    {
        // Searches from the newest call backwards, as a test may have made keys for more than one
        // flow.
        for (auto call = keyHost.calls.crbegin(); call != keyHost.calls.crend(); ++call) {
            // The host records a call as the verb, a blank and the alias; "ensure " has seven
            // characters, so mid(7) leaves the alias.
            if (call->startsWith(QLatin1String("ensure ")))
                return keyHost.spkiBase64(call->mid(7));
        }
        // An empty text means that no key was created, for example because a stored one was used.
        return {};
    }
};

TEST(AppSignInStatic, NormalizeServerKeepsHttpOnlyForHostsThatMayUseIt)
{
    const struct {
        const char *typed;
        const char *server;
    } cases[] = {
        {"", ""},
        {"  Acme.Example.com/ ", "https://acme.example.com"},
        {"http://acme.example.com", "https://acme.example.com"},
        {"https://acme.example.com:443/base/", "https://acme.example.com/base"},
        {"HTTP://Intranet.Local/base/", "http://intranet.local/base"},
        {"http://192.168.1.5:8080/", "http://192.168.1.5:8080"},
        {"ftp://acme.example.com:2121", "https://acme.example.com:2121"},
        {"https://", "https://"},   // no host: left as typed
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(AppSignIn::normalizeServer(QString::fromLatin1(c.typed)), c.server);
    }
}

TEST(AppSignInStatic, DescribeGivesEachFailureItsText)
{
    // The parameter is auto so that make_exception_ptr stores the error by its own type; with a
    // common base type the derived part would be cut off and describe could not tell the failures
    // apart.
    const auto describe = [](auto error) { return AppSignIn::describe(std::make_exception_ptr(error)); };
    EXPECT_EQ(describe(SignInFailure(QStringLiteral("Shown as is."), false)), "Shown as is.");
    // The second argument marks a certificate fault. Without it the same class gives the advice
    // about address and VPN, and in both cases its own text is not shown.
    EXPECT_EQ(describe(NetworkFailure(QStringLiteral("handshake"), true)), "Couldn't verify the server's certificate.");
    EXPECT_EQ(describe(NetworkFailure(QStringLiteral("refused"))),
              "Can't reach the server. Check the address, and your VPN if it's internal.");
    EXPECT_EQ(describe(MaxDevicesFailure()), "Your account already has the maximum number of phones.");
    const DifferentPersonFailure different(QStringLiteral("This device is set up for another person."), owner);
    // The text names the owner carried by the failure and replaces the failure's own message.
    EXPECT_EQ(describe(different).toStdString(), kAnotherPerson);
    EXPECT_EQ(describe(ServerFailure(QStringLiteral("HTTP 500"), 500)), "HTTP 500");
    // The text of an unexpected exception stays hidden behind a general one.
    EXPECT_EQ(describe(std::runtime_error("internal detail")), "Something went wrong. Try again.");
    // A null pointer has no exception to rethrow, so describe must answer it without trying.
    EXPECT_EQ(AppSignIn::describe(nullptr), "Something went wrong. Try again.");
}

TEST(AppSignInStatic, OrgLabelFallsBackFromNameToHostToNumber)
{
    const SignInOrg named{.orgId = 3, .orgName = QStringLiteral("Acme"), .orgHost = QStringLiteral("a.example")};
    EXPECT_EQ(named.label(), "Acme");
    // A name that is set but empty counts as none, just as one that is left out does in the next
    // check.
    EXPECT_EQ((SignInOrg{.orgId = 3, .orgName = QString(), .orgHost = QStringLiteral("a.example")}).label(),
              "a.example");
    EXPECT_EQ((SignInOrg{.orgId = 3, .orgHost = QString()}).label(), "Organization 3");
}

TEST_F(AppSignInTest, EveryServerAnswerHasItsMeaning)
{
    // In a 200 answer the order of the checks matters. A token that is not empty comes first, then
    // check, then status: an empty token with "email_code" is a check, and "admin_approval" with
    // the status "expired" is still a check, although "expired" alone is a failure.
    const struct {
        // Only 200 counts as success, so a 201 with a token is refused. Some statuses decide
        // without looking at the error: 410 and 503 have fixed texts, and a bare 429 reads like
        // too_many_attempts.
        int status;
        // Odd members are tolerated: an orgId of 9.7 becomes 9, and a missing one becomes the
        // organisation asked for, 7. In the device list the stray 5 is skipped, a blank name
        // becomes "Unnamed device", and a value that is no list gives an empty one.
        Json answer;
        // An error without a text of its own is shown as the server sent it, as with "locked" or
        // the teapot; without an error the status is named. The 500 is no SignInFailure, hence its
        // prefix "other".
        std::string outcome;
    } cases[] = {
        {200, {{"enrollmentToken", "tok"}, {"orgId", 9.7}, {"tenantId", 3}, {"email", "a@b"}},
         "token tok org 9 tenant 3 email a@b"},
        {200, {{"enrollmentToken", "tok"}}, "token tok org 7 tenant - email -"},
        {201, {{"enrollmentToken", "tok"}}, "retry: Sign-in failed (HTTP 201)."},
        {200, {{"enrollmentToken", ""}, {"check", "email_code"}}, "check email_code"},
        {200, {{"check", "approve_on_phone"}}, "check approve_on_phone"},
        {200, {{"check", "admin_approval"}, {"status", "expired"}}, "check admin_approval"},
        {200, {{"status", "pending"}}, "pending"},
        {200, {{"status", "expired"}}, "retry: The approval request expired. Send a code to your email instead."},
        {200, Json::object(), "retry: Sign-in failed (HTTP 200)."},
        {409, {{"error", "different_person"}}, "restart: " + kAnotherPerson},
        {409,
         {{"error", "max_devices"},
          {"devices", {{{"deviceId", 4}, {"deviceName", " "}}, 5, {{"deviceId", 6}, {"deviceName", "Phone"}}}}},
         "at limit: 4=Unnamed device 6=Phone"},
        {409, {{"error", "max_devices"}, {"devices", "none"}}, "at limit:"},
        {409, {{"error", "no_code_sent"}}, "retry: Send a code to your email first."},
        {409, {{"error", "no_approval_requested"}}, "retry: Send a code to your email instead."},
        {401, {{"error", "password_change_required"}},
         "restart: You need to set a new password first. Sign in to the web console once, then try again."},
        {401, {{"error", "invalid_code"}}, "retry: That code is not right."},
        {401, {{"error", "too_many_attempts"}}, "restart: Too many attempts. Wait 15 minutes and try again."},
        {429, Json::object(), "restart: Too many attempts. Wait 15 minutes and try again."},
        {401, {{"error", "denied"}}, "restart: Adding this computer was refused."},
        {401, {{"error", "bad_password"}}, "restart: That email and password don't match."},
        {403, {{"error", "app_password_login_disabled"}},
         "restart: Your organization doesn't allow signing in from the app. Use the QR code or activation code from "
         "your invite email."},
        {403, {{"error", "admin_approval_required"}},
         "retry: Your administrator has to approve this computer. Wait for them."},
        {403, {{"error", "verification_required"}}, "retry: Finish the approval or the email code first."},
        {403, {{"error", "locked"}}, "retry: locked"},
        {404, {{"error", "device not found"}}, "retry: That phone is no longer on your account."},
        {404, Json::object(), "retry: Sign-in failed (HTTP 404)."},
        {410, {{"error", "whatever"}}, "restart: This sign-in timed out. Start again."},
        {503, {{"error", "maintenance"}}, "retry: The server can't do this right now. Try again in a minute."},
        {418, {{"error", "I'm a teapot"}}, "retry: I'm a teapot"},
        {500, {{"error", "crashed"}}, "other: crashed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << " " << c.answer.dump());
        // The planted answer serves a single request, so each row needs exactly one sign-in to use
        // it up before the next.
        server->answerOnce(loginPath, ServerAnswer::json(c.status, c.answer));
        // The new variable already hides the fixture's flow() within its own initialiser, so the
        // call needs this->. A fresh flow also keeps a row from inheriting the ticket or state of
        // the one before.
        const auto flow = this->flow();
        EXPECT_EQ(outcome(signIn(*flow)), c.outcome);
    }
}

TEST_F(AppSignInTest, SignInSendsThePasswordAsTypedWithTheKeyOfTheStoredDeployment)
{
    // With a stored deployment the sign-in has to use that deployment's key and not create another
    // one.
    const Deployment stored = enrolled();
    server->answerOnce(loginPath, ServerAnswer::json(200, {{"status", "pending"}}));
    // The added slash must not keep the flow from recognising the stored deployment.
    const auto flow = flowFor(server->baseUrl() + QStringLiteral("/"));

    // The address loses its outer blanks but keeps its capitals, and still passes as the owner, so
    // that comparison ignores case. The password goes out with its blanks, since they may belong
    // to it.
    runTask(flow->signIn(QStringLiteral("Desk"), QStringLiteral("  Ann@Acme.Example "),
                         SignInOrg{.orgId = firstOrg}, QStringLiteral("  pw  ")));

    // Comparing the dumped texts covers the order of the members as well as their values.
    EXPECT_EQ(server->last(loginPath)->json().dump(),
              Json({{"step", "password"},
                    {"orgId", 7},
                    {"email", "Ann@Acme.Example"},
                    {"password", "  pw  "},
                    {"deviceName", "Desk"},
                    {"platform", "windows"},
                    {"publicKey", stored.apiPublicKey->toStdString()}})
                  .dump());
    EXPECT_EQ(flow->email(), "Ann@Acme.Example");
}

TEST_F(AppSignInTest, ADifferentPersonIsStoppedBeforeAnyKeyOrRequest)
{
    const auto flow = this->flow();
    EXPECT_EQ(outcome(signIn(*flow, QStringLiteral("bob@acme.example"))),
              "restart: " + kAnotherPerson);
    // The refusal comes before the key is made, so no unused key is left behind in the host.
    EXPECT_TRUE(keyHost.calls.isEmpty());
    EXPECT_EQ(server->count(loginPath), 0);
}

TEST_F(AppSignInTest, LaterStepsWithoutATicketFailWithoutARequest)
{
    const auto flow = this->flow();
    // A ticket comes only from an earlier answer. Without one, none of the later steps has
    // anything to send, so each fails on this computer and asks for the password again.
    const std::string restart = "restart: Start again with your password.";
    EXPECT_EQ(outcome(flow->poll()), restart);
    EXPECT_EQ(outcome(flow->sendCode()), restart);
    EXPECT_EQ(outcome(flow->verifyCode(QStringLiteral("123456"))), restart);
    EXPECT_EQ(outcome(flow->removeDevice(4)), restart);
    EXPECT_EQ(server->count(loginPath), 0);
}

// The fake server honours only the latest ticket it issued, so every step below shows that
// the ticket of each answer replaced the one before.
TEST_F(AppSignInTest, AnEmailCodeSignInEndsInAnEnrollmentWithTheKeyTheServerSaw)
{
    endpoints->addPerson({.email = owner, .password = QStringLiteral("pw"), .orgId = firstOrg,
                          .check = QStringLiteral("email_code"), .code = QStringLiteral("123456")});
    const auto flow = this->flow();

    EXPECT_EQ(outcome(signIn(*flow)), "check email_code");
    EXPECT_EQ(outcome(flow->sendCode()), "check email_code");
    // This answer must leave the ticket from sendCode in place. If the flow cleared it, the next
    // step would ask for the password instead of reporting a wrong code.
    server->answerOnce(loginPath, ServerAnswer::json(200, {{"status", "pending"}}));   // carries no ticket
    EXPECT_EQ(outcome(flow->poll()), "pending");
    // A wrong code is a retry: the flow stays usable, and the right code is accepted next.
    EXPECT_EQ(outcome(flow->verifyCode(QStringLiteral("000000"))), "retry: That code is not right.");
    // Blanks, tabs and line breaks are removed inside the code too, so pasted text such as "
    // 123\t456\n" is sent as 123456.
    const SignInStep step = runTask(flow->verifyCode(QStringLiteral(" 123\t456\n")));
    // The test stops here if there is no token, as the std::get further down would throw.
    ASSERT_TRUE(std::holds_alternative<SignInToken>(step));

    const Json verify = server->last(loginPath)->json();
    EXPECT_EQ(verify["step"], "verify_code");
    EXPECT_EQ(verify["code"], "123456");
    EXPECT_EQ(verify.begin().key(), "step");
    // The step stands first and the ticket last, with the members of the particular step in
    // between.
    EXPECT_EQ((--verify.end()).key(), "loginTicket");
    // Taken before the extra poll, so that the second count shows whether that poll reached the
    // server.
    const int requests = server->count(loginPath);
    EXPECT_EQ(outcome(flow->poll()), "restart: Start again with your password.");   // the token ended the ticket
    EXPECT_EQ(server->count(loginPath), requests);

    // Finish turns the token into a stored deployment. It must enroll with the key sent at sign-in
    // and not make a new one, which the two key checks below compare from the stored record and
    // from the request.
    const EnrollmentResult result = runTask(flow->finish(std::get<SignInToken>(step)));
    EXPECT_EQ(result.deployment.baseUrl, server->baseUrl());
    EXPECT_EQ(result.deployment.orgIds, QList<qint64>{firstOrg});
    EXPECT_EQ(result.deployment.orgName, "Acme");
    EXPECT_EQ(result.deployment.kind, EnrollmentKind::platform);
    EXPECT_EQ(result.deployment.apiPublicKey, keyMadeBySignIn());
    EXPECT_EQ(server->last(QStringLiteral("/api/v1/device/enroll"))->json()["publicKey"],
              keyMadeBySignIn().toStdString());
}

TEST_F(AppSignInTest, RemoveDeviceAndPollCarryTheirMembers)
{
    endpoints->addPerson({.email = owner, .password = QStringLiteral("pw"), .orgId = firstOrg,
                          .check = QStringLiteral("admin_approval")});
    const auto flow = this->flow();
    EXPECT_EQ(outcome(signIn(*flow)), "check admin_approval");
    EXPECT_EQ(outcome(flow->poll()), "pending");
    EXPECT_EQ(server->last(loginPath)->json()["step"], "poll");

    // The approval happens on the server's side only; the flow learns of it from its next poll.
    endpoints->person(owner)->approved = true;
    // Position 0 means that the line starts with "token ". The rest depends on the server, so it
    // is not compared.
    EXPECT_EQ(outcome(flow->poll()).rfind("token ", 0), 0u);

    const auto atLimit = this->flow();
    // A refusal can carry a ticket too, and the flow has to keep it: the removal that frees a
    // place is sent with t-limit.
    server->answerOnce(loginPath, ServerAnswer::json(409, {{"error", "max_devices"}, {"loginTicket", "t-limit"},
                                                           {"devices", {{{"deviceId", 4}}}}}));
    EXPECT_EQ(outcome(signIn(*atLimit)), "at limit: 4=Unnamed device");
    server->answerOnce(loginPath, ServerAnswer::json(200, {{"status", "pending"}}));
    runTask(atLimit->removeDevice(4));
    // The raw body is compared, so the id must be the plain number 4 and the ticket must come
    // last.
    EXPECT_EQ(server->last(loginPath)->body, R"({"step":"remove_device","deviceId":4,"loginTicket":"t-limit"})");
}

TEST_F(AppSignInTest, FindOrgsKeepsNumberedOrgsOrFallsBackToTheStoredDeployment)
{
    const QString discover = QStringLiteral("/api/v1/device/discover");
    // Entries without a usable number are left out: 0 and the text "4" are dropped, while 5.5 is
    // cut to 5. The first and last entries remain, in their order.
    server->answer(discover, ServerAnswer::json(200, {{"baseUrl", "x"},
                                                      {"orgs",
                                                       {{{"orgId", 3}, {"tenantId", 2}, {"orgName", "Acme"}},
                                                        {{"orgId", 0}},
                                                        {{"orgId", "4"}},
                                                        {{"orgId", 5.5}, {"orgHost", "b.example"}}}}}));
    const auto flow = this->flow();
    // The address is trimmed before it is sent, as the body checked below shows.
    EXPECT_EQ(runTask(flow->findOrgs(QStringLiteral("  ann@acme.example "))),
              (QList<SignInOrg>{{.orgId = 3, .tenantId = 2, .orgName = QStringLiteral("Acme")},
                                {.orgId = 5, .orgHost = QStringLiteral("b.example")}}));
    EXPECT_EQ(server->last(discover)->body, R"({"email":"ann@acme.example"})");

    server->answer(discover, ServerAnswer::json(200, {{"orgs", {{{"orgId", 0}}}}}));
    // The only entry has the number 0, and no deployment is stored to fall back on.
    EXPECT_TRUE(runTask(flow->findOrgs(owner)).isEmpty());

    enrolled({firstOrg, 8});
    const Deployment stored = registry.all().front();
    // The fallback gives one entry for each organisation id of the stored deployment. They share
    // its name and host, and no tenant is filled in.
    EXPECT_EQ(runTask(flow->findOrgs(owner)),
              (QList<SignInOrg>{{.orgId = firstOrg, .orgName = stored.orgName, .orgHost = stored.orgHost},
                                {.orgId = 8, .orgName = stored.orgName, .orgHost = stored.orgHost}}));
}

TEST_F(AppSignInTest, ExchangeRefusalsAndWhatItLearns)
{
    // A 404 without an error means that the server lacks this exchange, while one with an error
    // shows that text and allows a retry. The code invalid_code, which is a mistyped code at
    // login, here means a used or expired link and forces a restart.
    const struct {
        int status;
        Json answer;
        // The address is known only from the answer, so another person is refused after the
        // request and not before it. The last row has no orgId: login can fall back on the
        // organisation asked for, but an exchange has none, so it fails with the general text.
        std::string outcome;
    } cases[] = {
        {404, Json::object(),
         "restart: This server can't finish a browser sign-in yet. Use the QR code or the activation code from your "
         "invite email."},
        {404, {{"error", "gone"}}, "retry: gone"},
        {400, {{"error", "invalid_grant"}}, "restart: That sign-in link expired or was already used. Start again."},
        {401, {{"error", "invalid_code"}}, "restart: That sign-in link expired or was already used. Start again."},
        {401, {{"error", "nope"}}, "restart: That email and password don't match."},
        {200, {{"email", "BOB@acme.example"}, {"enrollmentToken", "t"}, {"orgId", 3}},
         "restart: " + kAnotherPerson},
        {200, {{"enrollmentToken", "t"}}, "other: Something went wrong. Try again."},   // no organisation known
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << " " << c.answer.dump());
        server->answerOnce(exchangePath, ServerAnswer::json(c.status, c.answer));
        const auto flow = this->flow();
        EXPECT_EQ(outcome(flow->exchange(QStringLiteral("c"), QStringLiteral("v"), QStringLiteral("Desk"))), c.outcome);
    }

    // A complete answer, with the owner's address in other capitals, which must still count as the
    // same person.
    server->answerOnce(exchangePath, ServerAnswer::json(200, {{"enrollmentToken", "t"},
                                                              {"orgId", 3},
                                                              {"tenantId", 2},
                                                              {"orgName", "Acme"},
                                                              {"orgHost", "acme.example"},
                                                              {"email", "Ann@Acme.Example"}}));
    const auto flow = this->flow();
    EXPECT_EQ(outcome(flow->exchange(QStringLiteral("code-1"), QStringLiteral("verifier"), QStringLiteral("Desk"))),
              "token t org 3 tenant 2 email Ann@Acme.Example");
    // The flow takes over the organisation and the address from the answer, since the person
    // entered neither in this flow. The values stand in the order number, tenant, name, host.
    EXPECT_EQ(flow->org(), (SignInOrg{3, 2, QStringLiteral("Acme"), QStringLiteral("acme.example")}));
    EXPECT_EQ(flow->email(), "Ann@Acme.Example");
    // No deployment is stored in this test, so the key sent is one the exchange had the host
    // create. The request holds no step, organisation or address.
    EXPECT_EQ(server->last(exchangePath)->json().dump(),
              Json({{"code", "code-1"},
                    {"codeVerifier", "verifier"},
                    {"publicKey", keyMadeBySignIn().toStdString()},
                    {"publicKeyAlg", "ecdsa-p256"},
                    {"deviceName", "Desk"},
                    {"platform", "windows"}})
                  .dump());
}

TEST_F(AppSignInTest, ResetPasswordAsksTheServer)
{
    // The default answer is enough: resetPassword only has to finish without throwing, and the
    // check is on what was sent.
    server->answer(QStringLiteral("/api/v1/device/resetPassword"), ServerAnswer{});
    const auto flow = this->flow();
    runTask(flow->resetPassword(SignInOrg{.orgId = 5}, QStringLiteral(" ann@acme.example ")));
    // The address goes out trimmed, together with the number of the organisation passed in; no
    // earlier sign-in is needed.
    EXPECT_EQ(server->last(QStringLiteral("/api/v1/device/resetPassword"))->body,
              R"({"orgId":5,"email":"ann@acme.example"})");
}

} // namespace
} // namespace quillmar
