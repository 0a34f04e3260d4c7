/*
 * Presses the answer buttons of a push notification against a scripted server and a fake toast
 * display. Most tests set the server's reply to the challenge fetch and let act() run one press
 * through handleNotificationAction. They then compare the returned outcome, the toast left under
 * the request's id and what reached the respond endpoint. The last test enters through
 * onBackgroundNotificationAction, which receives platform pieces instead of a responder. SetUp has
 * to enrol first, because a payload whose base URL matches no enrolment ends as notOurs.
 */
#include "push/challenge_notifications.h"
#include "push/notification_actions.h"
#include "push/quick_responder.h"
#include "security/app_lock.h"

#include "push_fixture.h"
#include "support/fake_toast_notifications.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using test::runTask;
using test::ServerAnswer;

const QString getChallengePath = QStringLiteral("/authentication/push/getChallenge");
const QString respondPath = QStringLiteral("/authentication/push/respond");

// The members of extra are laid over the defaults, so a case can add to them or replace them:
// {"matchChoices": [3,7,9]} gives a pending challenge of four members.
Json pendingChallenge(const Json &extra = Json::object())
{
    Json challenge = {{"status", "pending"}, {"ttlSeconds", 60}, {"secondsRemaining", 50}};
    challenge.update(extra);
    return challenge;
}

class QuickResponseTest : public test::PushFixture {
protected:
    void SetUp() override
    {
        // Organisation 5 has to agree with the org_id "5" in payloadText().
        enroll(QStringLiteral("d1"), {5});
        server.requireSignedAnswers = true;
    }

    // The base URL comes from the running test server, so the default payload points at the
    // enrolment made in SetUp. A case can replace it through extra, as "server not enrolled" does.
    QString payloadText(const Json &extra = Json::object()) const
    {
        Json payload = {{"challenge_id", "c1"},      {"fetch_token", "ft"}, {"org_id", "5"}, {"flow", "push"},
                        {"base_url", server.baseUrl().toStdString()}, {"kind", "database"}};
        payload.update(extra);
        return QString::fromStdString(payload.dump());
    }

    // Runs one button press to its end and returns nullopt when the press was no answer to a
    // request. Each call builds a new responder, so nothing held in a responder passes from one
    // case to the next; the registry, toasts and server are shared.
    std::optional<QuickOutcome> act(const QString &action, bool approvalBiometric = false,
                                    std::optional<QString> payload = std::nullopt, bool appOpening = false)
    {
        QuickResponder responder(registry);
        return runTask(handleNotificationAction({action, payload.value_or(payloadText())}, toasts, responder,
                                                approvalBiometric, appOpening));
    }

    // Built from the same flow "push" and challenge id "c1" that payloadText() writes. Change them
    // together, or the lookups by this id will miss the toast.
    const int toastId = notificationIdFor(QStringLiteral("push"), QStringLiteral("c1"));
    test::FakeToastNotifications toasts;
};

TEST_F(QuickResponseTest, EachActionGivesItsOutcomeAndItsToast)
{
    const std::string appName = "Payroll";
    const struct {
        const char *name;
        QString action;
        bool approvalBiometric;
        Json challenge;
        Json extraPayload;
        std::optional<QuickOutcome> outcome;
        std::optional<Json> answer;   // the members of the answer sent, when one is
        const char *title;
        const char *body;
        // True for the needsApp cases: their toast must carry the request's payload so that a tap
        // can finish the approval in the app. The others expect a toast with no payload.
        bool keepsPayload;
    } cases[] = {
        {"approve", "approve", false, pendingChallenge(), Json::object(), QuickOutcome::approved,
         Json{{"approved", true}, {"signatureVersion", 2}}, "Approved", "Database sign-in", false},
        {"deny names the app", "deny", false, pendingChallenge(), Json{{"app_name", appName}}, QuickOutcome::denied,
         Json{{"approved", false}, {"signatureVersion", 2}}, "Denied",
         "Payroll — if this wasn't you, tell your administrator.", false},
        {"n:7 approves with the number", "n:7", false, pendingChallenge({{"matchChoices", {3, 7, 9}}}),
         Json::object(), QuickOutcome::approved, Json{{"approved", true}, {"signatureVersion", 3}, {"matchChoice", 7}},
         "Approved", "Database sign-in", false},
        {"deny with number choices sends no number", "deny", false,
         pendingChallenge({{"matchChoices", {3, 7, 9}}}), Json::object(), QuickOutcome::denied,
         Json{{"approved", false}, {"signatureVersion", 2}}, "Denied",
         "Database sign-in — if this wasn't you, tell your administrator.", false},
        {"biometric approval on", "approve", true, pendingChallenge(), Json::object(), QuickOutcome::needsApp,
         std::nullopt, "Confirm it's you", "Tap to finish approving in the app.", true},
        {"user verification required", "approve", false, pendingChallenge({{"requireBiometric", true}}),
         Json::object(), QuickOutcome::needsApp, std::nullopt, "Confirm it's you",
         "Tap to finish approving in the app.", true},
        {"number matching without a number", "approve", false,
         pendingChallenge({{"matchChoices", {3, 7, 9}}}), Json::object(), QuickOutcome::needsApp,
         std::nullopt, "Confirm it's you", "Tap to finish approving in the app.", true},
        {"answered elsewhere", "approve", false, Json{{"status", "approved"}}, Json::object(),
         QuickOutcome::alreadyAnswered, std::nullopt, "Already answered", "This request was answered on another phone.",
         false},
        {"expired", "deny", false, Json{{"status", "expired"}}, Json::object(), QuickOutcome::expired, std::nullopt,
         "Request expired", "Sign in again to get a new request.", false},
        {"server not enrolled", "approve", false, pendingChallenge(), Json{{"base_url", "https://gone.example"}},
         QuickOutcome::notOurs,
         std::nullopt, "Not on this phone", "This phone is no longer signed in to that organization.", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A toast left by the case before has the same id and would otherwise satisfy the check
        // that one was shown.
        toasts.onScreen.clear();
        server.answer(getChallengePath, ServerAnswer::json(200, c.challenge));
        // The server counts over the whole test, so a case is judged by the difference: 1 when an
        // answer is expected, 0 when the request must be settled without one.
        const int answersBefore = server.count(respondPath);
        const QString payload = payloadText(c.extraPayload);

        EXPECT_EQ(act(c.action, c.approvalBiometric, payload), c.outcome);

        ASSERT_TRUE(toasts.onScreen.contains(toastId));
        const auto &toast = toasts.onScreen.at(toastId);
        EXPECT_EQ(toast.title, QString::fromUtf8(c.title));
        EXPECT_EQ(toast.body, QString::fromUtf8(c.body));
        EXPECT_EQ(toast.payload, c.keepsPayload ? std::optional(payload) : std::nullopt);
        // This has to be an assertion that stops the test, because the lines below dereference the
        // last request sent to this path.
        ASSERT_EQ(server.count(respondPath) - answersBefore, c.answer ? 1 : 0);
        if (c.answer) {
            const Json sent = server.last(respondPath)->json();
            // Compares just the listed members, so the answer may hold more. A missing member
            // reads as null and fails as a plain mismatch.
            for (const auto &[key, value] : c.answer->items())
                EXPECT_EQ(sent.value(key, Json()), value) << key;
            // The loop above can't notice a surplus member, so the absence of a number is checked
            // by itself. It matters most for the denial of a request that offered 3, 7 and 9.
            if (!c.answer->contains("matchChoice")) {
                EXPECT_FALSE(sent.contains("matchChoice"));
            }
            EXPECT_EQ(sent["userVerified"], false);
            EXPECT_TRUE(server.answerSignatureValid(*server.last(respondPath)));
        }
    }
    EXPECT_TRUE(hello.prompts.isEmpty());   // the Windows Hello key never signs here
}

TEST_F(QuickResponseTest, TheServersRefusalsBecomeOutcomes)
{
    server.answer(getChallengePath, ServerAnswer::json(200, pendingChallenge()));
    // The 503 case has to stay last, because the payload check after the loop reads the toast that
    // it leaves.
    const struct {
        const char *name;
        ServerAnswer answer;
        QuickOutcome outcome;
        const char *title;
    } cases[] = {
        {"wrong number", ServerAnswer::json(200, {{"status", "denied"}}), QuickOutcome::wrongNumber,
         "Number didn't match"},
        {"already resolved", ServerAnswer::json(409, {{"error", "resolved"}}), QuickOutcome::alreadyAnswered,
         "Already answered"},
        {"expired", ServerAnswer::json(400, {{"error", "challenge expired"}}), QuickOutcome::expired,
         "Request expired"},
        {"server down", ServerAnswer::json(503, {{"error", "down"}}), QuickOutcome::failed,
         "Couldn't send your answer"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.answerOnce(respondPath, c.answer);
        // The action n:3 is an approval, so a 200 reply with status "denied" is taken as a wrong
        // number and not as the user's own denial.
        EXPECT_EQ(act(QStringLiteral("n:3")), c.outcome);
        EXPECT_EQ(toasts.onScreen.at(toastId).title, QString::fromUtf8(c.title));
    }
    // Only a failure keeps the payload, so that a tap opens the request in the program.
    EXPECT_EQ(toasts.onScreen.at(toastId).payload, payloadText());
}

TEST_F(QuickResponseTest, ActionsThatAreNoAnswerOrCarryNoRequestDoNothing)
{
    // A case without a payload gets the valid default, so only its action is at fault. The last
    // two cases pair a valid action with a bad payload.
    const struct {
        const char *name;
        QString action;
        std::optional<QString> payload;
    } cases[] = {
        {"n: and a letter", QStringLiteral("n:x"), std::nullopt},
        {"n: alone", QStringLiteral("n:"), std::nullopt},
        {"a tap", QString(), std::nullopt},
        {"payload not JSON", QStringLiteral("approve"), QStringLiteral("approve c1")},
        {"no fetch token", QStringLiteral("deny"), QStringLiteral(R"({"challenge_id":"c1","org_id":"5"})")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(act(c.action, false, c.payload), std::nullopt);
    }
    // Nothing is cleared between the cases, so these two checks cover the whole table at once.
    EXPECT_TRUE(toasts.onScreen.empty());
    EXPECT_TRUE(server.received().empty());
}

TEST_F(QuickResponseTest, ABiometricApprovalInTheOpeningProgramOnlyWithdrawsTheRequestToast)
{
    // The toast must be on screen beforehand, or its withdrawal could not be told from nothing
    // having happened.
    toasts.show(toastId, QStringLiteral("Database sign-in"), QStringLiteral("Approve this sign-in?"), payloadText());

    // The last argument says that the program is opening. The outcome is needsApp as in the
    // "biometric approval on" case, but no "Confirm it's you" toast appears, and it is decided
    // before the challenge is fetched.
    EXPECT_EQ(act(QStringLiteral("approve"), true, std::nullopt, true), QuickOutcome::needsApp);

    EXPECT_TRUE(toasts.onScreen.empty());
    EXPECT_TRUE(server.received().empty());
}

TEST_F(QuickResponseTest, TheBackgroundEntryAnswersWithAResponderOfItsOwn)
{
    server.answer(getChallengePath, ServerAnswer::json(200, pendingChallenge()));
    test::FakePreferences ownPrefs;

    // No registry is handed over, so the enrolment from SetUp has to be found through the pieces
    // in StandalonePlatform.
    runTask(onBackgroundNotificationAction({QStringLiteral("deny"), payloadText()}, toasts,
                                           StandalonePlatform{moduleEnd, hello, storage, ownPrefs, clock}));

    ASSERT_TRUE(toasts.settings);
    EXPECT_EQ(toasts.settings->displayName, QStringLiteral("Quillmar"));
    EXPECT_EQ(toasts.onScreen.at(toastId).title, QStringLiteral("Denied"));
    EXPECT_TRUE(server.answerSignatureValid(*server.last(respondPath)));

    // The stored approval switch is read afresh: with it on, an approval is left to the app.
    AppLock lock(storage, clock);
    // This lock shares its storage with the background entry, which is how the switch set here
    // reaches the second call.
    lock.load();
    lock.setApprovalBiometric(true);
    runTask(onBackgroundNotificationAction({QStringLiteral("approve"), payloadText()}, toasts,
                                           StandalonePlatform{moduleEnd, hello, storage, ownPrefs, clock}));
    EXPECT_EQ(toasts.onScreen.at(toastId).title, QStringLiteral("Confirm it's you"));
    // The single answer is the earlier denial; the approval left to the app added none.
    EXPECT_EQ(server.count(respondPath), 1);
}

} // namespace
} // namespace quillmar
