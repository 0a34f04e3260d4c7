// The whole program, end to end, as a person walks it: the real module in the real host window,
// started as main starts it (see whole_program.h), driven through the screens.
#include "whole_program.h"

#include "screens/approval/push_outcome_view.h"
#include "screens/approval/push_request_view.h"
#include "screens/codes/code_card.h"
#include "screens/enrollment/invite_screen.h"
#include "widgets/icon_button.h"
#include "widgets/labelled_field.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>

namespace quillmar {
namespace {

using test::waitUntil;

// Both ways of answering a push request, the approve button and the number choice, are looked up
// on this one path, so the count at the end of the first walk covers both.
const QString kAnswerPath = QStringLiteral("/authentication/push/respond");

// Adds push requests to the fixture. `requests` keeps the challenges on the fixture's server and
// `network` plays the push service. `channelUri` stays empty until the first walk has read it from
// the program's token refresh, so raise() can be used only after an enrollment.
class WholeProgramTest : public test::WholeProgram {
protected:
    // The server raises a request and POSTs the raw notification to the program's channel, as
    // it would to the Windows push service.
    int raise(const QString &id, Json challenge, std::optional<qint64> shownNumber = std::nullopt)
    {
        // The challenge is on the server before its notification goes out, because the payload
        // names it but does not carry it. The fetch token must match in both places: for "c-1" it
        // is "ft-c-1" here and in the payload.
        requests.add(id, QStringLiteral("ft-") + id, std::move(challenge), shownNumber);
        const Json payload = {{"data",
                               {{"challenge_id", id.toStdString()},
                                {"fetch_token", ("ft-" + id).toStdString()},
                                {"org_id", kOrg},
                                {"flow", "push"},
                                {"base_url", server.baseUrl().toStdString()}}}};
        QNetworkRequest request{QUrl(channelUri)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
        request.setRawHeader("X-WNS-Type", "wns/raw");
        // The caller owns a reply of QNetworkAccessManager, hence the unique_ptr. The reply
        // finishes through the event loop, so the wait has to keep that loop turning.
        std::unique_ptr<QNetworkReply> reply(network.post(request, QByteArray::fromStdString(payload.dump())));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        // A post that got no HTTP answer has no status attribute, which toInt() turns into 0, so
        // the callers' comparison with 200 fails.
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    // A request with a minute to live. The expiry is worked out from the shared fake clock at the
    // time of the call (12:00:00 gives 12:01:00), so build a new one for each request instead of
    // keeping an old one.
    Json pending() const
    {
        return {{"ttlSeconds", 60},
                {"secondsRemaining", 60},
                {"expiresAt", clock.now().addSecs(60).toString(Qt::ISODate).toStdString()},
                {"requester", "ana@acme.test"},
                {"resource", {{"name", "vpn-gw"}, {"type", "VPN"}}}};
    }

    PushSheet *sheet() const { return app()->overlayHost()->sheet(); }
    // Null both when no sheet is up and when the sheet holds another view. Waiting for non-null
    // therefore waits for the sheet and its step together: first the request, then the outcome.
    template<typename View> View *sheetView() const { return sheet() ? qobject_cast<View *>(sheet()->view()) : nullptr; }

    // The one code card on the codes tab.
    CodeCard *codeCard() const { return top()->findChild<CodeCard *>(); }
    // Needs a code card on the top route, as the search starts from it. A tooltip that matches no
    // button gives null, which click() reports as a failure.
    IconButton *cardButton(const QString &tooltip) const
    {
        for (IconButton *button : codeCard()->findChildren<IconButton *>()) {
            if (button->toolTip() == tooltip)
                return button;
        }
        return nullptr;
    }

    // The walks return void because gtest's ASSERT macros return from the function they stand in.
    // A failed one ends the walk early, while run() still closes the program and gives its exit
    // code.
    void walkFirstRunEnrollmentApprovalsAndTheLock();
    void walkACodeAddedByTyping();

    test::FakePushChallenges requests{server};
    QNetworkAccessManager network;
    QString channelUri;
};

TEST_F(WholeProgramTest, FirstRunEnrollmentApprovalsAndTheLock)
{
    EXPECT_EQ(run({}, [&] { walkFirstRunEnrollmentApprovalsAndTheLock(); }), 0);
}

// A first run as a person walks it, then the tabs, two push requests and the lock.
void WholeProgramTest::walkFirstRunEnrollmentApprovalsAndTheLock()
{
    // First run: the splash leads to the PIN set-up, which has no way back, then to the welcome;
    // an invite link handed to the program opens the invite, which enrolls this computer.
    enrollOnAFirstRun();
    // An ASSERT that fails inside a helper leaves only that helper. Without this check the walk
    // would go on with screens that never came up.
    ASSERT_FALSE(HasFatalFailure());
    auto *shell = topAs<MainShell>();

    // What the server keeps of this computer: its key, and the channel to push to, which the
    // program sends once enrolled.
    const QList<Deployment> deployments = app()->services().registry().all();
    // ASSERT rather than EXPECT, since front() must not be called on an empty list.
    ASSERT_EQ(deployments.size(), 1);
    const QString keyId = deployments.front().apiKeyId.value_or(QString());
    const auto *member = endpoints.membership(keyId, kOrg);
    ASSERT_NE(member, nullptr);
    EXPECT_TRUE(server.knowsKey(keyId));
    const QString pushAddress = QStringLiteral("/api/v1/device/pushToken/refresh");
    // The walk does not otherwise wait for the refresh, so it has to be counted before last() is
    // dereferenced.
    ASSERT_TRUE(waitUntil([&] { return server.count(pushAddress) > 0; }));
    const Json sent = server.last(pushAddress)->json();
    // value() falls back to the empty string when the key is absent, so a missing field fails the
    // comparison instead of throwing.
    EXPECT_EQ(sent.value("pushTransport", std::string()), "wns");
    channelUri = QString::fromStdString(sent.value("pushToken", std::string()));
    // raise() posts to this address, so anything but a loopback address has to end the walk here.
    ASSERT_TRUE(channelUri.startsWith(QStringLiteral("http://127.0.0.1:"))) << channelUri.toStdString();
    EXPECT_TRUE(endpoints.invite(QStringLiteral("e2e-invite"))->used);

    // The shell on each of its tabs, reached by its key.
    ASSERT_EQ(app()->state().addTotpFromUri(
                  QStringLiteral("otpauth://totp/GitHub:ana@acme.test?secret=JBFHX9CSUMMI2IFV&issuer=GitHub")),
              std::nullopt);
    // In the order of the tab indexes, which openTab() turns into Ctrl+1 to Ctrl+4: "codes" is
    // index 2 and so Ctrl+3.
    const char *tabs[] = {"home", "activity", "codes", "settings"};
    // Counting down leaves the shell on tab 0, where the first push request then finds it.
    for (int tab = 3; tab >= 0; --tab) {
        openTab(tab);
        if (tab == 1) {
            ASSERT_TRUE(waitUntil([&] { return app()->services().activity().loaded(); }));
        }
        // Each tab gives two pictures, for example shell-home-dark.png and shell-home-light.png,
        // and shoot() leaves the program in the dark theme.
        shoot(QStringLiteral("shell-") + QLatin1String(tabs[tab]));
    }

    // A sign-in request: its push opens the sheet over the shell; approving it sends a signed answer.
    EXPECT_EQ(raise(QStringLiteral("c-1"), pending()), 200);
    // The 200 says only that the channel took the notification. The sheet comes later, so it is
    // waited for.
    ASSERT_TRUE(waitUntil([&] { return sheetView<PushRequestView>() != nullptr; }));
    // Animations move only by the hand-moved clock, so the sheet's entry has to be ended here
    // before a click can count on the button's final place.
    settle();
    click(sheetView<PushRequestView>()->approveButton());
    ASSERT_TRUE(waitUntil([&] { return sheetView<PushOutcomeView>() != nullptr; }));
    EXPECT_EQ(sheetView<PushOutcomeView>()->shownTitle(), QStringLiteral("Approved"));
    // The title is what the program claims and the status is what the server recorded; the two are
    // checked apart.
    EXPECT_EQ(requests.status(QStringLiteral("c-1")), QStringLiteral("approved"));
    const test::ReceivedRequest *answer = server.last(kAnswerPath);
    ASSERT_NE(answer, nullptr);
    EXPECT_TRUE(server.answerSignatureValid(*answer));
    EXPECT_EQ(answer->json().value("approved", false), true);
    settle();
    click(sheetView<PushOutcomeView>()->button());
    ASSERT_TRUE(waitUntil([&] { return !app()->overlayHost()->isShowing(); }));

    // A minute in the background locks the program; the PIN opens it again.
    window()->hide();
    // Lets the program notice that it is hidden before time moves, so that the whole minute counts
    // as background time.
    QCoreApplication::processEvents();
    // 60'000 ms on the hand-moved clock, so no real minute passes.
    timers.advance(60'000);
    window()->show();
    ASSERT_TRUE(waitUntil([&] { return app()->lockGate()->lockScreen() != nullptr; }));
    // The lock hides the shell but keeps it alive: the same pointer is checked again after the
    // PIN, when it must be visible.
    EXPECT_FALSE(shell->isVisible());
    typePin(app()->lockGate()->lockScreen()->pad());
    ASSERT_TRUE(waitUntil([&] { return app()->lockGate()->lockScreen() == nullptr; }));
    EXPECT_TRUE(shell->isVisible());

    // A second request, answered by picking the number shown on the sign-in screen.
    Json numbered = pending();
    // With choices in the request the view offers numbers and no approve button. The 47 given to
    // raise() is the number on the sign-in screen, and it has to be among the three choices to be
    // picked.
    numbered["matchChoices"] = {12, 47, 83};
    EXPECT_EQ(raise(QStringLiteral("c-2"), numbered, 47), 200);
    ASSERT_TRUE(waitUntil([&] { return sheetView<PushRequestView>() != nullptr; }));
    settle();
    auto *request = sheetView<PushRequestView>();
    EXPECT_EQ(request->approveButton(), nullptr);
    // Searched inside the request's view, because named() would otherwise look in the navigator's
    // top route.
    click(named<QButton>(QStringLiteral("47"), request));
    ASSERT_TRUE(waitUntil([&] { return sheetView<PushOutcomeView>() != nullptr; }));
    EXPECT_EQ(sheetView<PushOutcomeView>()->shownTitle(), QStringLiteral("Approved"));
    EXPECT_EQ(requests.status(QStringLiteral("c-2")), QStringLiteral("approved"));
    // Fetched again, since the pointer held so far was taken for the answer to the first request.
    answer = server.last(kAnswerPath);
    EXPECT_TRUE(server.answerSignatureValid(*answer));
    // Compared as JSON, so the type counts too: the string "47" or a missing field, which gives
    // null, would not equal the number 47.
    EXPECT_EQ(answer->json().value("matchChoice", Json()), Json(47));
    // One answer for each request; an answer sent twice would make it 3.
    EXPECT_EQ(server.count(kAnswerPath), 2);
    EXPECT_EQ(server.lastRejection(), QString());
}

TEST_F(WholeProgramTest, AnInviteLinkThatStartsAFirstRunIsShownOverThePinSetUpAndEnrolls)
{
    // The link comes in among the start arguments here, not through handOver() to a program
    // already running.
    EXPECT_EQ(run({inviteLink(kInvite)}, [&] {
                  waitForTheStart();
                  ASSERT_TRUE(waitUntil([&] { return top()->findChild<InviteConfirmView *>() != nullptr; }));
                  EXPECT_TRUE(shows(QStringLiteral("You've been invited")));
                  EXPECT_TRUE(shows(QStringLiteral("Acme")));
                  timers.advance(2000);   // the splash has routed beneath it, to the first run's PIN set-up
                  settle();
                  // The front of routes() is the bottom of the stack: the PIN set-up lies there
                  // and the invite on top of it.
                  ASSERT_EQ(navigator()->routes().size(), 2);
                  EXPECT_TRUE(qobject_cast<PinSetupScreen *>(navigator()->routes().front()->page()));
                  EXPECT_EQ(routesOf<InviteScreen>(), 1);
                  shoot(QStringLiteral("start-link-first-run"));
                  // No PIN has been typed by now, yet the enrollment has to go through. Its last
                  // step expects the shell as the only route, so the PIN set-up beneath must be
                  // gone too.
                  enrollFromTheInvite();
              }),
              0);
    EXPECT_TRUE(endpoints.invite(kInvite)->used);
}

TEST_F(WholeProgramTest, AnInviteLinkThatStartsALockedProgramWaitsBeneathTheLock)
{
    // Both runs of this test share the fixture's home and server. The PIN and enrollment stored by
    // this run are what make the next one start locked.
    ASSERT_EQ(run({}, [&] { enrollOnAFirstRun(); }), 0);
    ASSERT_FALSE(HasFatalFailure());
    const QString details = QStringLiteral("/ad/getEnrollmentDetails");
    // The first enrollment has already read the invite's details, so only the difference made by
    // the second run tells anything.
    const int checked = server.count(details);
    // The first run used up its own invite, so the second start needs another.
    addInvite(QStringLiteral("second-invite"));

    EXPECT_EQ(run({inviteLink(QStringLiteral("second-invite"))}, [&] {
                  waitForTheStart();
                  LockScreen *lock = app()->lockGate()->lockScreen();
                  ASSERT_NE(lock, nullptr);
                  ASSERT_TRUE(qobject_cast<InviteScreen *>(top()));
                  EXPECT_FALSE(top()->isVisible());   // beneath the lock, checked once it shows
                  shoot(QStringLiteral("start-link-locked"));
                  typePin(lock->pad());
                  ASSERT_TRUE(waitUntil([&] { return app()->lockGate()->lockScreen() == nullptr; }));
                  EXPECT_TRUE(qobject_cast<InviteScreen *>(top()));
                  EXPECT_TRUE(top()->isVisible());
                  ASSERT_TRUE(waitUntil([&] { return top()->findChild<InviteConfirmView *>() != nullptr; }));
                  settle();
                  EXPECT_TRUE(shows(QStringLiteral("You've been invited")));
                  // Unlocking shows the invite that was waiting and does not open a second one.
                  EXPECT_EQ(routesOf<InviteScreen>(), 1);
                  EXPECT_TRUE(qobject_cast<MainShell *>(navigator()->routes().front()->page()));
              }),
              0);
    // Exactly one more look-up in the whole second run: if the count was 1 before, it has to be 2
    // now.
    EXPECT_EQ(server.count(details), checked + 1);
}

TEST_F(WholeProgramTest, ACodeAddedByTypingIsToastedCopiedRenamedAndRemoved)
{
    EXPECT_EQ(run({}, [&] { walkACodeAddedByTyping(); }), 0);
}

void WholeProgramTest::walkACodeAddedByTyping()
{
    enrollOnAFirstRun();
    ASSERT_FALSE(HasFatalFailure());
    openTab(2);
    click(named<QButton>(QStringLiteral("Add a code")));
    settle();
    // Searched as a plain QWidget, because named() also matches a SettingRow by its title, and
    // such a row is no QButton.
    click(named(QStringLiteral("Enter a setup key")));
    settle();
    const QList<LabelledField *> fields = top()->findChildren<LabelledField *>();
    // The third field is used below. The second is left empty, and the code has to be added
    // without it.
    ASSERT_GE(fields.size(), 3);
    QTest::keyClicks(fields[0]->lineEdit(), QStringLiteral("GitHub"));
    // Typed in lower case and in groups of four, so the code is added only if the form accepts a
    // key written that way.
    QTest::keyClicks(fields[2]->lineEdit(), QStringLiteral("jbsw y3dp ehpk 3pxp"));
    click(named<QButton>(QStringLiteral("Add code")));
    settle();
    ASSERT_NE(codeCard(), nullptr);
    EXPECT_EQ(toast(), QStringLiteral("GitHub added"));
    shoot(QStringLiteral("codes-added"));

    // The clipboard belongs to the whole desktop, so text left there earlier could otherwise pass
    // for the copied code.
    QGuiApplication::clipboard()->clear();
    click(cardButton(QStringLiteral("Copy code")));
    EXPECT_EQ(toast(), QStringLiteral("Code copied to clipboard"));
    // The card may show the code in groups, and the copy has to be without spaces: "123 456"
    // becomes "123456". The clock stands still between the click and this comparison, so the code
    // cannot change in between.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), codeCard()->shownCode().remove(QLatin1Char(' ')));

    click(cardButton(QStringLiteral("More")));
    settle();
    click(named(QStringLiteral("Rename")));
    settle();
    QLineEdit *service = top()->findChildren<LabelledField *>().value(0)->lineEdit();
    // Typed keys replace only what is selected; without this the new name would be added to the
    // old one.
    service->selectAll();
    QTest::keyClicks(service, QStringLiteral("GitHub Work"));
    click(named<QButton>(QStringLiteral("Save")));
    settle();
    EXPECT_TRUE(shows(QStringLiteral("GitHub Work")));

    click(cardButton(QStringLiteral("More")));
    settle();
    click(named(QStringLiteral("Remove")));
    settle();
    click(named<QButton>(QStringLiteral("Remove code")));
    settle();
    EXPECT_EQ(toast(), QStringLiteral("GitHub Work removed"));
    EXPECT_TRUE(shows(QStringLiteral("No codes yet")));
    // The empty list on screen is not enough: the account has to be gone from the program's state
    // as well.
    EXPECT_TRUE(app()->state().totpAccounts().isEmpty());
}

TEST_F(WholeProgramTest, ATestNotificationIsSentAndSaidSo)
{
    const QString testPush = QStringLiteral("/api/v1/device/testPush");
    // The fixture sets no answer for this path, so the test adds one before the program starts.
    server.answer(testPush, test::ServerAnswer{});
    EXPECT_EQ(run({}, [&] {
                  enrollOnAFirstRun();
                  ASSERT_FALSE(HasFatalFailure());
                  openTab(3);
                  click(named(QStringLiteral("Send a test notification")));
                  ASSERT_TRUE(waitUntil([&] { return !toast().isEmpty(); }));
                  EXPECT_EQ(toast(), QStringLiteral("Test notification sent. It should arrive in a few seconds."));
                  shoot(QStringLiteral("settings-test-notification"));
              }),
              0);
    EXPECT_EQ(server.count(testPush), 1);
}

TEST_F(WholeProgramTest, SigningOutOfEverythingLeavesTheWelcomeAndKeepsTheCodes)
{
    // Declared outside the walk because the server is asked about this key after the program has
    // ended.
    QString keyId;
    EXPECT_EQ(run({}, [&] {
                  enrollOnAFirstRun();
                  ASSERT_FALSE(HasFatalFailure());
                  // value(0) gives a default entry when the list is empty, so a missing enrollment
                  // shows up as an empty id at the end of the test.
                  keyId = app()->services().registry().all().value(0).apiKeyId.value_or(QString());
                  ASSERT_EQ(app()->state().addTotpFromUri(
                                QStringLiteral("otpauth://totp/GitHub:ana@acme.test?secret=JBFHX9CSUMMI2IFV&issuer=GitHub")),
                            std::nullopt);
                  openTab(3);
                  click(named<QButton>(QStringLiteral("Sign out of everything")));
                  settle();
                  EXPECT_TRUE(shows(QStringLiteral("Sign out of everything?")));
                  click(named<QButton>(QStringLiteral("Sign out")));
                  ASSERT_TRUE(waitUntil([&] { return topAs<WelcomeScreen>() != nullptr; }));
                  EXPECT_EQ(navigator()->routes().size(), 1);
                  EXPECT_TRUE(app()->services().registry().all().isEmpty());
                  // Signing out drops the enrollments but not the codes, so the one added above
                  // has to remain.
                  EXPECT_EQ(app()->state().totpAccounts().size(), 1);
              }),
              0);
    EXPECT_EQ(endpoints.membership(keyId, kOrg), nullptr);
    // An empty id could find no membership either, and the check above would then pass without
    // proving that the server forgot the key.
    EXPECT_FALSE(keyId.isEmpty());
}

} // namespace
} // namespace quillmar
