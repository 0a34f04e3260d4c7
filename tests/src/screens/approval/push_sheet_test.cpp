/*
 * Runs the sheet for pushed sign-in requests against a fake challenge server, with a clock and
 * animations that move only when a test advances them. push() registers a request, lets the model
 * present its envelope and processes events, after which request(), outcome() or shown() give the
 * view on the sheet. settle() belongs before reading final geometry or pictures, as it ends
 * animations and waits for the blurred backdrop, while tick() moves the countdown. A request
 * pushed while another is open waits behind it, so tests that loop over cases put each one away
 * first.
 */
#include "../screen_harness.h"

#include "crypto/device_keys.h"
#include "crypto/signing_texts.h"
#include "screens/approval/push_countdown.h"
#include "screens/approval/push_loading_view.h"
#include "screens/approval/push_outcome_view.h"
#include "screens/approval/push_overlay_host.h"
#include "screens/approval/push_request_view.h"
#include "screens/approval/push_sheet.h"
#include "screens/approval/push_sheet_card.h"
#include "screens/approval/push_verification_view.h"
#include "screens/approval/risk_badge.h"
#include "screens/lock/lock_gate.h"
#include "widgets/countdown_ring.h"
#include "widgets/detail_row.h"
#include "widgets/pulse_ring.h"
#include "widgets/q_button.h"
#include "widgets/status_orb.h"
#include "widgets/styled_text.h"

#include "support/fake_push_challenges.h"
#include "../../theme/manual_animation_clock.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds this overload by argument-dependent lookup, so it has to be in QString's own
// namespace, the global one. Failed comparisons then print the text itself.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace quillmar::test {

namespace {

// Used for the stored deployment as well as for the envelopes, so that a push belongs to an
// organisation the device knows.
constexpr qint64 orgId = 7;
const QString pin = QStringLiteral("135790");

// What lies beneath the sheet: a screen with a button and a window-wide shortcut, as the shell's
// tab keys are.
class BeneathPage : public QWidget {
public:
    BeneathPage()
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(32, 40, 32, 32);
        column->addWidget(new StyledText(QStringLiteral("Accounts"), TextRole::headlineMedium));
        column->addWidget(new StyledText(QStringLiteral("Acme · ana@acme.test"), TextRole::bodyLarge));
        button = new QButton(QStringLiteral("Add account"), [this] { ++clicks; });
        column->addWidget(button);
        column->addStretch(1);
        // A QShortcut reacts by default wherever the focus is in its window, so an open sheet has
        // to hold it back actively; moving the focus alone would not do.
        auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_1), this);
        connect(shortcut, &QShortcut::activated, this, [this] { ++shortcuts; });
    }

    // The layout gives the button to the page as its child, so this pointer lasts as long as the
    // page.
    QButton *button;
    int clicks = 0;
    int shortcuts = 0;
};

} // namespace

class PushSheetTest : public ::testing::Test {
protected:
    PushSheetTest()
    {
        // The countdown runs on the server's clock: a Date header answered before the test moved
        // the clock and read after it would shift that clock under the test.
        h.server.sendDate = false;
        // The overlay and the gate taken from here are plain pointers that the fixture does not
        // delete.
        const RootLayers layers = h.stackRootLayers([] { return std::make_unique<QWidget>(); });
        host = layers.overlay;
        gate = layers.gate;
        deployment = store(QStringLiteral("Acme"));
        h.start();
        beneath = h.show(std::make_unique<BeneathPage>());
    }

    // The fake was built on h.server, so it goes while the whole harness still stands.
    ~PushSheetTest() override { requests.reset(); }

    // The id is "d1" on each call, so a second call is about the same deployment. The verification
    // test uses this to give it a Windows Hello key and then loads the registry again.
    Deployment store(const QString &orgName, bool windowsHelloKey = false)
    {
        return h.storeDeployment(QStringLiteral("d1"), orgName, {orgId}, windowsHelloKey);
    }

    void renameOrganisation(const QString &orgName)
    {
        // The change is made on a copy of the stored deployment, so its id and everything else but
        // the name carry over.
        runTask(h.services->registry().update(deployment.id, [&](const Deployment &old) {
            Deployment renamed = old;
            renamed.orgName = orgName;
            return renamed;
        }));
    }

    ChallengeModel &model() { return h.services->challenges(); }

    // A pending request as the server describes it, expiring after the given seconds.
    Json pending(qint64 secondsLeft = 60) const
    {
        // The expiry is reckoned from the harness's clock, the one tick() moves. The lifetime
        // stays 60 whatever is left, so pending(12) describes a request with 12 of its 60 seconds
        // remaining.
        return {
            {"ttlSeconds", 60},
            {"secondsRemaining", secondsLeft},
            {"expiresAt", h.clock.now().addSecs(secondsLeft).toString(Qt::ISODate).toStdString()},
            {"requester", "ana@acme.test"},
            {"resource", {{"name", "vpn-gw"}, {"type", "VPN"}, {"protocol", "RADIUS"}}},
            {"location", {{"display", "Lisbon, Portugal"}, {"ip", "203.0.113.7"}}},
            {"risk", {{"level", "LOW"}, {"reasons", Json::array()}}},
        };
    }

    // The fetch token has to match the one push() registers for the same id. Kind and app name are
    // left unset, for tests that need them to fill in.
    PushEnvelope envelopeFor(const QString &id) const
    {
        PushEnvelope envelope;
        envelope.challengeId = id;
        envelope.flow = QStringLiteral("push");
        envelope.orgId = orgId;
        envelope.fetchToken = QStringLiteral("token-") + id;
        envelope.baseUrl = h.server.baseUrl();
        return envelope;
    }

    // Puts the request on the server and delivers its push; answers once it is fetched.
    void push(const QString &id, const Json &challenge, std::optional<qint64> shownNumber = std::nullopt,
              std::optional<PushEnvelope> envelope = std::nullopt)
    {
        // Registered before the envelope is presented, because presenting fetches the request from
        // the server. The shown number is the right pick when the request offers choices.
        requests->add(id, QStringLiteral("token-") + id, challenge, shownNumber);
        runTask(model().present(envelope.value_or(envelopeFor(id))));
        QCoreApplication::processEvents();
    }

    // Lets every animation end, and the backdrop's blur.
    void settle()
    {
        // One second outlasts the animations timed in these tests, the longest being the entry at
        // 340 ms. It moves the animation clock alone, so no countdown second passes.
        animations.advanceBy(1000);
        QCoreApplication::processEvents();
        if (host->sheet()) {
            // A failure here leaves settle() but not the test that called it, as with any fatal
            // assertion inside a helper.
            ASSERT_TRUE(waitUntil([&] { return host->sheet()->backdropBlurred(); }));
        }
    }

    // One second of the countdown.
    void tick(int seconds = 1)
    {
        // Clock and model advance together second by second, so the model passes through each
        // value of the countdown instead of jumping over several.
        for (int i = 0; i < seconds; ++i) {
            h.clock.advance(1000);
            model().tick();
        }
        QCoreApplication::processEvents();
    }

    // Null when there is no sheet or when its current view is of another type. During a cross-fade
    // the current view is the new one, so a view fading out is not found here.
    template<typename View> View *shown() const
    {
        return host->sheet() ? qobject_cast<View *>(host->sheet()->view()) : nullptr;
    }

    PushRequestView *request() const { return shown<PushRequestView>(); }
    PushOutcomeView *outcome() const { return shown<PushOutcomeView>(); }

    // Clicks the button and waits for the model to settle on an outcome.
    [[nodiscard]] bool answerWith(QButton *button)
    {
        // A button the view does not offer, such as Approve beside number choices, makes the test
        // fail instead of being clicked through a null pointer.
        if (!button)
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return waitUntil([&] { return outcome() != nullptr; });
    }

    // Puts the open request away through the outcome's button; true when the sheet went.
    [[nodiscard]] bool dismiss()
    {
        // Works from an outcome alone. With another request waiting, the sheet would go on to that
        // one and this would end up false, so nothing may be queued.
        if (!outcome())
            return false;
        QTest::mouseClick(outcome()->button(), Qt::LeftButton);
        return waitUntil([&] { return !host->isShowing(); });
    }

    // The harness's pictures, each taken once the backdrop is blurred anew for its theme.
    std::pair<QImage, QImage> shoot(const QString &name)
    {
        // The first picture is the dark one, the second the light one, in the order the loop takes
        // them.
        std::pair<QImage, QImage> pictures;
        for (const bool dark : {true, false}) {
            h.scope.setTheme(dark ? AppTheme::dark() : AppTheme::light(), false);
            settle();
            QImage picture = h.window.grab().toImage();
            const QString path = QStringLiteral(QUILLMAR_SCREENS_GALLERY_DIR "/") + name
                                 + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
            EXPECT_TRUE(picture.save(path)) << path.toStdString();
            (dark ? pictures.first : pictures.second) = std::move(picture);
        }
        // Dark is put back because the colours expected elsewhere in these tests are the dark
        // theme's.
        h.scope.setTheme(AppTheme::dark(), false);
        settle();
        return pictures;
    }

    // The card's place, surface and veil, and the details box, in both themes.
    void expectTheLookOfTheRequest()
    {
        settle();
        const auto [dark, light] = shoot(QStringLiteral("push-sheet-request"));
        const QRect card = host->sheet()->card()->geometry();
        // The figures describe a card centred in a 680 by 720 window: 120 + 440 + 120 is the full
        // width, and 360 is half the height.
        EXPECT_EQ(card.width(), 440);
        EXPECT_EQ(card.x(), 120);
        EXPECT_NEAR(card.center().y(), 360, 1);
        EXPECT_EQ(request()->countdown()->size(), QSize(126, 126));
        // The box is reached as the parent of a detail row.
        const QWidget *box = request()->findChild<DetailRow *>()->parentWidget();
        // The sample points keep close to the left edges of the box and the card, to hit plain
        // surface instead of text.
        const QPoint inBox = box->mapTo(&h.window, QPoint(6, box->height() / 2));
        const QPoint inCard(card.x() + 12, card.center().y());
        // In the lower left corner of the window, outside the card, where just the veiled page
        // shows.
        const QPoint veiled(4, 716);
        // Blending and blurring may round a channel differently, so the veil gets a tolerance of 2
        // per channel; the card and box surfaces are compared exactly.
        const auto near = [](QRgb actual, QRgb expected) {
            return std::abs(qRed(actual) - qRed(expected)) <= 2 && std::abs(qGreen(actual) - qGreen(expected)) <= 2
                   && std::abs(qBlue(actual) - qBlue(expected)) <= 2;
        };
        EXPECT_EQ(dark.pixel(inCard), 0xFF111319u);
        EXPECT_EQ(light.pixel(inCard), 0xFFFFFFFFu);
        EXPECT_EQ(dark.pixel(inBox), 0xFF0A0B0Eu);
        EXPECT_EQ(light.pixel(inBox), 0xFFF6F7FBu);
        // 0x99060A0A over the page's plain background, which the blur leaves as it is.
        EXPECT_PRED2(near, dark.pixel(veiled), 0xFF080A0Cu);
        // The veil's alpha of 0x99 is 153 of 255, or 60 percent. Its red of 6 therefore adds 3.6,
        // and the page shows through at 40 percent, which is how a light page comes down to a red
        // of 0x64, or 100.
        EXPECT_PRED2(near, light.pixel(veiled), 0xFF64686Au);
    }

    // Declared before the harness, so it is in place before any widget is built and outlasts them
    // all.
    ManualAnimationClock animations;
    ScreenHarness h;
    // Takes the harness's server, so it has to stay below h in this list.
    std::unique_ptr<FakePushChallenges> requests = std::make_unique<FakePushChallenges>(h.server);
    PushOverlayHost *host = nullptr;
    LockGate *gate = nullptr;
    Deployment deployment;
    BeneathPage *beneath = nullptr;
};

TEST_F(PushSheetTest, RequestViewShowsTheRowsOfTheRequest)
{
    struct Case {
        const char *name;
        QString orgName;
        std::optional<ChallengeKind> kind;
        QString appName;
        Json changes;   // merged into the pending request
        QString organisation, letter, kindLine, title, resourceLine, user, location, from, reasons;
    };
    const Case cases[] = {
        {"everything", QStringLiteral("Acme"), ChallengeKind::ssh, QStringLiteral("Jump host"),
         {{"tenantName", "Acme EU"}, {"bindingMessage", "Approve deploy #42"},
          {"risk", {{"level", "HIGH"}, {"reasons", {"impossible_travel", "odd_hour"}}}}},
         "Acme", "A", "Server sign-in · Jump host · Acme EU", "Approve deploy #42", "VPN · RADIUS", "ana@acme.test",
         "Lisbon, Portugal", "203.0.113.7", "impossible travel · odd hour"},
        // A label of nothing but bidirectional controls is no label.
        {"nothing named", QStringLiteral("\u202E\u2066"), std::nullopt, QString(),
         {{"requester", nullptr}, {"resource", nullptr}, {"location", nullptr}},
         "Your organization", "A", "", "Sign in to a resource", "", "", "", "", ""},
        {"resource without binding message", QStringLiteral("\u202Ezeta labs"), ChallengeKind::other, QString(),
         {{"resource", {{"name", "\u202Edb-main"}, {"type", "Database"}}}, {"location", {{"ip", "198.51.100.4"}}}},
         "zeta labs", "Z", "Sign-in request", "Sign in to db-main", "Database", "ana@acme.test", "",
         "198.51.100.4", ""},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Comes before the push, so that the view is built with this case's name.
        renameOrganisation(c.orgName);
        Json challenge = pending();
        challenge.update(c.changes);
        for (auto member = challenge.begin(); member != challenge.end();) {
            // A null in the changes stands for a member the server does not send. update() writes
            // it in as null, and this takes it out; erase() already returns the next position,
            // hence no further step.
            member = member->is_null() ? challenge.erase(member) : std::next(member);
        }
        const QString id = QStringLiteral("c%1").arg(++n);
        PushEnvelope envelope = envelopeFor(id);
        envelope.kind = c.kind;
        envelope.appName = c.appName.isEmpty() ? std::nullopt : std::optional(c.appName);
        push(id, challenge, std::nullopt, envelope);

        PushRequestView *view = request();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->organisation(), c.organisation);
        EXPECT_EQ(view->monogramLetter(), c.letter);
        EXPECT_EQ(view->kindLine(), c.kindLine);
        EXPECT_EQ(view->queueCounter(), "");
        EXPECT_EQ(view->title(), c.title);
        EXPECT_EQ(view->resourceLine(), c.resourceLine);
        EXPECT_EQ(view->detail(QStringLiteral("User")), c.user);
        EXPECT_EQ(view->detail(QStringLiteral("Location")), c.location);
        EXPECT_EQ(view->detail(QStringLiteral("From")), c.from);
        EXPECT_EQ(view->reasons(), c.reasons);
        EXPECT_EQ(view->errorText(), "");
        // The first case fills every row, which makes it the one to measure and photograph.
        if (n == 1)
            expectTheLookOfTheRequest();
        // Without this the next case's push would wait behind the open request, and request()
        // would still show the old one.
        model().close(model().envelope()->challengeId);
        QCoreApplication::processEvents();
    }
}

TEST_F(PushSheetTest, RiskBadgeNamesTheLevelInItsColours)
{
    // The level is matched whatever its case, as "low" and "Medium" show. The tint puts alpha
    // first: 0x242ED573 is the badge's own green at 0x24, while an unknown level gets white at
    // 0x12 in place of its grey.
    const struct {
        Json risk;
        const char *word;
        QRgb colour;
        QRgb tint;
    } cases[] = {
        {{{"level", "low"}}, "LOW", 0xFF2ED573, 0x242ED573},
        {{{"level", "Medium"}}, "MEDIUM", 0xFFFDB022, 0x24FDB022},
        {{{"level", "HIGH"}}, "HIGH", 0xFFFF5A52, 0x1FFF5A52},
        {{{"level", "severe"}}, "UNKNOWN", 0xFF5B616E, 0x12FFFFFF},   // a level the server names otherwise
        {nullptr, "UNKNOWN", 0xFF5B616E, 0x12FFFFFF},                  // no risk at all
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.word);
        Json challenge = pending();
        // A null in the table means the request has no risk member at all, as opposed to a risk
        // with an unfamiliar level.
        if (c.risk.is_null())
            challenge.erase("risk");
        else
            challenge["risk"] = c.risk;
        const QString id = QStringLiteral("r%1").arg(++n);
        push(id, challenge);
        ASSERT_NE(request(), nullptr);
        const RiskBadge *badge = request()->riskBadge();
        EXPECT_EQ(badge->word(), c.word);
        EXPECT_EQ(badge->colour().rgba(), c.colour);
        EXPECT_EQ(badge->tint().rgba(), c.tint);
        model().close(model().envelope()->challengeId);
        QCoreApplication::processEvents();
    }
}

TEST_F(PushSheetTest, TheSheetEntersAndLaterViewsCrossFadeWhileTheCardFollowsTheirHeight)
{
    push(QStringLiteral("c1"), pending());
    PushSheet *sheet = host->sheet();
    ASSERT_NE(sheet, nullptr);
    // Half of the 340 ms entry, so progress must lie strictly between its ends.
    animations.advanceBy(170);
    EXPECT_GT(sheet->entry(), 0.0);
    EXPECT_LT(sheet->entry(), 1.0);
    const int slidTo = sheet->card()->y();
    // Brings the total to 350 ms, just past the end of the entry. A smaller y than at half time
    // means the card moved up.
    animations.advanceBy(180);
    EXPECT_EQ(sheet->entry(), 1.0) << "the entry takes 340 ms";
    EXPECT_LT(sheet->card()->y(), slidTo) << "the card slides up into place";
    settle();

    // The view may be deleted once it has faded out; the QPointer then turns null, and the checks
    // below allow for that.
    const QPointer<PushRequestView> leaving = request();
    ASSERT_NE(leaving, nullptr);
    const int requestHeight = sheet->card()->height();
    model().dismissResolved(QStringLiteral("c1"), QStringLiteral("push"), orgId, QStringLiteral("approved"));
    QCoreApplication::processEvents();
    ASSERT_NE(outcome(), nullptr);
    // The card is still at its old height at this moment, so the height it is heading for is asked
    // for separately.
    const int outcomeHeight = sheet->card()->targetHeight();
    ASSERT_LT(outcomeHeight, requestHeight);

    // At 130 ms both animations are under way: the fade lasts 220 ms and the height change 260 ms.
    animations.advanceBy(130);
    EXPECT_TRUE(leaving && leaving->isVisible()) << "the old view fades out under the new one";
    EXPECT_LT(sheet->card()->height(), requestHeight);
    EXPECT_GT(sheet->card()->height(), outcomeHeight);
    // At 230 ms the fade is over but the height is not, which shows that the two run for different
    // times.
    animations.advanceBy(100);
    EXPECT_TRUE(!leaving || leaving->isHidden()) << "the cross-fade takes 220 ms";
    EXPECT_NE(sheet->card()->height(), outcomeHeight);
    // At 270 ms the height has arrived as well.
    animations.advanceBy(40);
    EXPECT_EQ(sheet->card()->height(), outcomeHeight) << "the height follows over 260 ms";
}

// A fast second click, or a key, on the outcome fading out must not put away the request that
// came after it, still loading and not yet seen.
TEST_F(PushSheetTest, AViewFadingOutTakesNoInput)
{
    // Key presses and focus need an active window.
    ASSERT_TRUE(h.activate());
    push(QStringLiteral("c1"), pending());
    // Presented while c1 is open, so c2 waits its turn and comes up when c1's outcome is put away.
    requests->add(QStringLiteral("c2"), QStringLiteral("token-c2"), pending());
    runTask(model().present(envelopeFor(QStringLiteral("c2"))));
    model().dismissResolved(QStringLiteral("c1"), QStringLiteral("push"), orgId, QStringLiteral("approved"));
    settle();
    const QPointer<PushOutcomeView> leaving = outcome();
    ASSERT_NE(leaving, nullptr);
    QButton *dismissButton = leaving->button();
    // Kept in window coordinates, so that both clicks hit the same spot whatever view lies there
    // by then.
    const QPoint at = dismissButton->mapTo(&h.window, dismissButton->rect().center());
    // The next request's fetch waits until the test lets it through.
    Json held = pending();
    // This body is sent as written, so it has to carry the status that pending() leaves out.
    held["status"] = "pending";
    h.server.answerOnce(QStringLiteral("/authentication/push/getChallenge"),
                        ServerAnswer{.body = QByteArray::fromStdString(held.dump()), .held = true});

    // Focus starts on the sheet itself, so that a Tab reaching the old button could not be put
    // down to the focus having been there already.
    host->sheet()->setFocus(Qt::OtherFocusReason);
    // Sent to the window instead of the button, so that Qt's own hit testing decides which widget
    // receives it. A click sent straight to the button would prove nothing about what lies on top.
    QTest::mouseClick(h.window.windowHandle(), Qt::LeftButton, {}, at);
    // The first click did its work: c1's outcome is dismissed and c2 is now the open request.
    ASSERT_EQ(model().envelope()->challengeId, "c2");
    ASSERT_NE(shown<PushLoadingView>(), nullptr);
    ASSERT_TRUE(leaving && leaving->isVisible()) << "the outcome still fades out where it was";
    ASSERT_TRUE(dismissButton->geometry().contains(dismissButton->parentWidget()->mapFrom(&h.window, at)))
        << "the click lands where its button still shows";

    // Return presses whatever Tab has reached; if that were the old Dismiss button, c2 would be
    // put away unseen.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_FALSE(leaving && leaving->isAncestorOf(QApplication::focusWidget())) << "Tab reached the old view";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    // The second click, at the same point while the old button is still visible there. The request
    // must stay open.
    QTest::mouseClick(h.window.windowHandle(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(model().isActive());
    EXPECT_EQ(model().envelope()->challengeId, "c2");

    // The answer can be released only once the fetch has arrived and is being held, so its arrival
    // is awaited first.
    ASSERT_TRUE(waitUntil([&] { return h.server.heldCount() == 1; }));
    h.server.release();
    ASSERT_TRUE(waitUntil([&] { return request() != nullptr; }));
    EXPECT_EQ(model().envelope()->challengeId, "c2");
}

TEST_F(PushSheetTest, QueueCounterFollowsTheWaitingRequestsInPlace)
{
    push(QStringLiteral("first"), pending());
    PushRequestView *view = request();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->queueCounter(), "");

    push(QStringLiteral("second"), pending());
    push(QStringLiteral("third"), pending());
    // Comparing pointers shows that the view is the same object and was updated in place.
    EXPECT_EQ(request(), view) << "a waiting request must not rebuild the open one's view";
    EXPECT_EQ(view->queueCounter(), "1 of 3 requests");
    EXPECT_EQ(request()->title(), "Sign in to vpn-gw");
}

TEST_F(PushSheetTest, CountdownTurnsWarningAtTenSecondsWithoutRebuildingTheSheet)
{
    // With 12 seconds left the first tick shows 11, one step ahead of the warning colour at 10.
    push(QStringLiteral("c1"), pending(12));
    settle();
    PushRequestView *view = request();
    ASSERT_NE(view, nullptr);
    // Any reference inside the view would do; this one is the first styled text found, and it must
    // not move while the countdown runs.
    const QRect titleBefore = view->findChild<StyledText *>()->geometry();
    const int cardBefore = host->sheet()->card()->height();

    const struct {
        const char *seconds;
        QRgb ring;
    } steps[] = {{"11", 0xFF3E6BFF}, {"10", 0xFFFDB022}, {"9", 0xFFFDB022}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.seconds);
        tick();
        // Lets the ring reach its final colour and progress without using up a second of the
        // countdown.
        settle();
        ASSERT_EQ(request(), view);
        EXPECT_EQ(view->countdown()->secondsText(), step.seconds);
        EXPECT_EQ(view->countdown()->ring()->shownColour().rgba(), step.ring);
    }
    // Progress is measured against the lifetime of 60, not the 12 seconds it started with: 9 / 60
    // is 0.15.
    EXPECT_NEAR(view->countdown()->ring()->shownProgress(), 9.0 / 60.0, 1e-9);
    EXPECT_EQ(view->findChild<StyledText *>()->geometry(), titleBefore);
    EXPECT_EQ(host->sheet()->card()->height(), cardBefore);

    // The 9 seconds left run out, and the request expires on the device without word from the
    // server.
    tick(9);
    ASSERT_NE(outcome(), nullptr);
    EXPECT_EQ(outcome()->shownTitle(), "Request expired");
    EXPECT_EQ(outcome()->shownMessage(),
              "It timed out after 60 seconds. Trigger the sign-in again to get a fresh request.");
    EXPECT_EQ(outcome()->button()->label(), "Dismiss");
    settle();
    const auto [dark, light] = shoot(QStringLiteral("push-sheet-outcome-expired"));
    EXPECT_EQ(outcome()->orb()->size(), QSize(90, 90));
}

TEST_F(PushSheetTest, NumberChoicesGiveOneButtonEachAndTheLongDeny)
{
    Json challenge = pending();
    challenge["matchChoices"] = {12, 47, 83};
    // 47 is the number on the sign-in screen and one of the three choices.
    push(QStringLiteral("c1"), challenge, 47);
    settle();
    PushRequestView *view = request();
    ASSERT_NE(view, nullptr);
    QStringList numbers;
    for (const QButton *button : view->numberButtons())
        numbers.append(button->label());
    EXPECT_EQ(numbers, QStringList({"12", "47", "83"}));
    // Picking a number takes the place of approving, so there is no plain Approve button.
    EXPECT_EQ(view->approveButton(), nullptr);
    ASSERT_NE(view->denyButton(), nullptr);
    EXPECT_EQ(view->denyButton()->label(), "Deny — I'm not signing in");
    EXPECT_EQ(view->denyButton()->width(), view->width()) << "the long deny fills the row";
    shoot(QStringLiteral("push-sheet-number-choices"));
}

// The longest request the sheet shows, a kind line with app and tenant, the queue counter, every
// row, reasons and three numbers over the long deny, fits the program's window whole in both
// themes. Only a smaller window scrolls it, with the screens' thin bar in the card's padding.
TEST_F(PushSheetTest, TheLongestRequestFitsTheWindowAndScrollsOnlyInASmallerOne)
{
    Json longest = pending();
    longest["tenantName"] = "Acme Corporation";
    longest["matchChoices"] = {12, 47, 83};
    longest["risk"]["reasons"] = {"impossible_travel", "odd_hour"};
    PushEnvelope envelope = envelopeFor(QStringLiteral("c1"));
    envelope.kind = ChallengeKind::ad;
    envelope.appName = QStringLiteral("Outlook");
    push(QStringLiteral("c1"), longest, 47, envelope);
    // A second waiting request is what makes the queue counter appear in the first one's view.
    push(QStringLiteral("c2"), pending());
    settle();
    PushRequestView *view = request();
    ASSERT_NE(view, nullptr);
    // Makes sure the optional lines are really there; without them the height checks would pass on
    // a shorter request.
    ASSERT_FALSE(view->kindLine().isEmpty());
    ASSERT_FALSE(view->queueCounter().isEmpty());
    ASSERT_FALSE(view->reasons().isEmpty());
    PushSheetCard *card = host->sheet()->card();
    const QScrollBar *bar = card->findChild<QScrollArea *>()->verticalScrollBar();
    const auto [dark, light] = shoot(QStringLiteral("push-sheet-longest"));
    for (const bool isDark : {true, false}) {
        SCOPED_TRACE(isDark ? "dark" : "light");
        h.scope.setTheme(isDark ? AppTheme::dark() : AppTheme::light(), false);
        settle();
        EXPECT_FALSE(bar->isVisible());
        // Leaves 24 pixels free above and below the card: 720 - 48 is at most 672.
        EXPECT_LE(card->height(), 720 - 2 * 24);
        // Taken in the card's coordinates, because the button may sit several widgets deep inside
        // it.
        const QRect deny(view->denyButton()->mapTo(card, QPoint()), view->denyButton()->size());
        EXPECT_LE(deny.bottom(), card->height() - PushSheetCard::padding) << "the deny button is cut off";
    }

    // Now the content is too tall: the card stops at 520 - 48 = 472, and the rest scrolls.
    h.window.resize(680, 520);
    settle();
    EXPECT_EQ(card->height(), 520 - 2 * 24);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->width(), 8);
    EXPECT_EQ(bar->mapTo(card, QPoint()).x(), card->width() - PushSheetCard::padding) << "the bar lies in the padding";
    // Because the bar takes its room from the padding, the content keeps its full width while
    // scrolling.
    EXPECT_EQ(view->width(), card->width() - 2 * PushSheetCard::padding);
    h.window.resize(ScreenHarness::windowSize);
}

// The pulse grows wider than the gaps around the countdown: it keeps to the band between the
// lines above and below it.
TEST_F(PushSheetTest, ThePulseCrossesNoText)
{
    PushEnvelope envelope = envelopeFor(QStringLiteral("c1"));
    envelope.kind = ChallengeKind::ad;
    Json challenge = pending();
    challenge["tenantName"] = "Acme Corporation";
    push(QStringLiteral("c1"), challenge, std::nullopt, envelope);
    settle();
    PushRequestView *view = request();
    ASSERT_NE(view, nullptr);
    ASSERT_FALSE(view->kindLine().isEmpty());
    const QRect pulse = view->pulse()->geometry();
    // The band has to enclose the whole countdown, or the test below would pass on a pulse that is
    // too small.
    EXPECT_TRUE(pulse.contains(view->countdown()->geometry()));
    for (const StyledText *text : view->findChildren<StyledText *>()) {
        // Hidden or empty labels draw nothing, so whatever geometry they have does not matter.
        if (!text->isVisibleTo(view) || text->text().isEmpty())
            continue;
        SCOPED_TRACE(text->text().toStdString());
        // The text is mapped to the view first, since its own position counts from its direct
        // parent.
        EXPECT_FALSE(pulse.intersects(QRect(text->mapTo(view, QPoint()), text->size())));
    }
}

TEST_F(PushSheetTest, DenyAndApproveShareTheirRowTenToThirteen)
{
    push(QStringLiteral("c1"), pending());
    settle();
    PushRequestView *view = request();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->numberButtons().isEmpty());
    ASSERT_NE(view->approveButton(), nullptr);
    EXPECT_EQ(view->approveButton()->label(), "Approve");
    EXPECT_EQ(view->denyButton()->label(), "Deny");
    // Converted to double before dividing, as two int widths would give 0. The target is about
    // 0.769, and the tolerance leaves room for widths rounded to whole pixels.
    const double share = double(view->denyButton()->width()) / view->approveButton()->width();
    EXPECT_NEAR(share, 10.0 / 13.0, 0.02);
}

TEST_F(PushSheetTest, OutcomesFollowTheAnswer)
{
    struct Case {
        const char *name;
        // Brings the open request to its outcome and returns whether one appeared. Cases answered
        // on this device click a button and wait; those answered elsewhere tell the model
        // directly.
        std::function<bool(PushRequestView &)> answer;
        QString title, message, button;
        QRgb colour;
    };
    const Case cases[] = {
        {"approved", [&](PushRequestView &view) { return answerWith(view.approveButton()); }, "Approved",
         "Access granted to vpn-gw · just now", "Done", 0xFF2ED573},
        {"denied", [&](PushRequestView &view) { return answerWith(view.denyButton()); }, "Request denied",
         "If this wasn't you, your security team has been alerted automatically.", "Done", 0xFFFF5A52},
        {"wrong number", [&](PushRequestView &view) { return answerWith(view.numberButtons().value(0)); },
         "Number didn't match",
         "The number you picked isn't the one on the sign-in screen, so the request was denied. Sign in again to "
         "get a new request.",
         "Done", 0xFFFF5A52},
        // The status does not decide once another device answered.
        {"denied elsewhere",
         [&](PushRequestView &) {
             // No waiting here: the outcome is expected as soon as the call returns.
             model().dismissResolved(model().envelope()->challengeId, QStringLiteral("push"), orgId,
                                     QStringLiteral("denied"));
             return outcome() != nullptr;
         },
         "Answered on another phone", "It was denied on another of your devices. Nothing to do here.", "Dismiss",
         0xFF9096A2},
        {"approved elsewhere",
         [&](PushRequestView &) {
             model().dismissResolved(model().envelope()->challengeId, QStringLiteral("push"), orgId,
                                     QStringLiteral("approved"));
             return outcome() != nullptr;
         },
         "Answered on another phone", "It was approved on another of your devices. Nothing to do here.", "Dismiss",
         0xFF9096A2},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // This case alone offers numbers. Its answer clicks the first, 12, while the sign-in
        // screen shows 47.
        const bool numbered = QLatin1String(c.name) == QLatin1String("wrong number");
        Json challenge = pending();
        if (numbered)
            challenge["matchChoices"] = {12, 47, 83};
        push(QStringLiteral("o%1").arg(++n), challenge, numbered ? std::optional<qint64>(47) : std::nullopt);
        ASSERT_NE(request(), nullptr);
        ASSERT_TRUE(c.answer(*request()));
        EXPECT_EQ(outcome()->shownTitle(), c.title);
        EXPECT_EQ(outcome()->shownMessage(), c.message);
        EXPECT_EQ(outcome()->button()->label(), c.button);
        // The outcome holds a colour that depends on the theme, so it is resolved for the dark one
        // before comparing.
        EXPECT_EQ(outcome()->outcome().colour.resolve(AppColors::dark()).rgba(), c.colour);
        settle();
        // Spaces become dashes in the file name: "wrong number" is saved under
        // push-sheet-outcome-wrong-number.
        shoot(QStringLiteral("push-sheet-outcome-") + QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-')));
        // The sheet has to be gone before the next case, whose push would otherwise wait behind
        // this outcome.
        ASSERT_TRUE(dismiss());
        EXPECT_TRUE(beneath->isVisible());
    }
}

TEST_F(PushSheetTest, AFailedFetchOffersOnlyDismiss)
{
    // Pushed, but the server does not hold it.
    runTask(model().present(envelopeFor(QStringLiteral("gone"))));
    QCoreApplication::processEvents();
    // The failed fetch does not come back as an error from present(); it shows up as an outcome on
    // the sheet, with the same view and button as an answered request.
    ASSERT_NE(outcome(), nullptr);
    EXPECT_EQ(outcome()->shownTitle(), "Couldn't load this request");
    EXPECT_EQ(outcome()->shownMessage(), "not_found");
    EXPECT_EQ(outcome()->button()->label(), "Dismiss");
    EXPECT_EQ(outcome()->outcome().icon, AppIcon::errorOutline);
    settle();
    shoot(QStringLiteral("push-sheet-error"));
    ASSERT_TRUE(dismiss());
}

TEST_F(PushSheetTest, LoadingAndSendingShowTheirTexts)
{
    requests->add(QStringLiteral("c1"), QStringLiteral("token-c1"), pending());
    // The task is kept instead of run to its end, so that the sheet can be looked at while the
    // fetch is still open. It is finished further down.
    auto presenting = model().present(envelopeFor(QStringLiteral("c1")));
    QCoreApplication::processEvents();
    ASSERT_NE(shown<PushLoadingView>(), nullptr);
    EXPECT_EQ(shown<PushLoadingView>()->text(), "Loading request…");
    settle();
    shoot(QStringLiteral("push-sheet-loading"));
    runTask(std::move(presenting));
    QCoreApplication::processEvents();
    ASSERT_NE(request(), nullptr);

    QTest::mouseClick(request()->approveButton(), Qt::LeftButton);
    // Read straight after the click and before any waiting, while the answer is still on its way.
    ASSERT_NE(shown<PushLoadingView>(), nullptr);
    EXPECT_EQ(shown<PushLoadingView>()->text(), "Sending your answer…");
    ASSERT_TRUE(waitUntil([&] { return outcome() != nullptr; }));
}

TEST_F(PushSheetTest, VerificationNamesTheComputersMethod)
{
    // Stores the same deployment again, this time with a Windows Hello key, and the registry is
    // then loaded so that it takes up the change.
    store(QStringLiteral("Acme"), true);
    runTask(h.services->registry().load());
    Json challenge = pending();
    // Makes approving pass through the verifying phase before the answer is sent.
    challenge["requireBiometric"] = true;
    push(QStringLiteral("c1"), challenge);
    ASSERT_NE(request(), nullptr);

    // Windows Hello may answer at once, so the view is read while the phase is on.
    QStringList seen;
    QMetaObject::Connection watching = QObject::connect(&model(), &ChallengeModel::changed, [&] {
        // The model may signal several changes in one phase; the first during verification is the
        // one recorded.
        if (model().phase() != SheetPhase::verifying || !seen.isEmpty())
            return;
        const auto *view = shown<PushVerificationView>();
        // Filled before settle(), which processes events and can bring this handler round again;
        // the guard above then returns at once. A missing view is recorded as a text, so the
        // comparison below fails legibly.
        seen = view ? QStringList{view->title(), view->message()} : QStringList{QStringLiteral("no view")};
        settle();
        shoot(QStringLiteral("push-sheet-verifying"));
    });
    QTest::mouseClick(request()->approveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return outcome() != nullptr; }));
    // The handler refers to locals of this test, and the model outlives them.
    QObject::disconnect(watching);
    // The expected name is built from this computer's own method, so the test holds whichever one
    // it has.
    EXPECT_EQ(seen, QStringList({QStringLiteral("Confirm it's you"),
                                 QStringLiteral("Authenticating with %1…").arg(biometricLabel(h.state->biometricKind()))}));
    EXPECT_EQ(outcome()->shownTitle(), "Approved");
}

TEST_F(PushSheetTest, KeysAndFocusStayInTheSheet)
{
    ASSERT_TRUE(h.activate());
    // The focus is placed beneath on purpose, to see at the end whether it comes back here.
    beneath->button->setFocus();
    QTest::keyClick(beneath->button, Qt::Key_1, Qt::ControlModifier);
    ASSERT_EQ(beneath->shortcuts, 1) << "the shortcut beneath works while no sheet shows";

    push(QStringLiteral("c1"), pending());
    settle();
    ASSERT_TRUE(host->isShowing());
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused, host->sheet()) << "the focus starts on the sheet, never on Approve";
    // The first Tab lands on a button that shows it has the focus.
    QTest::keyClick(focused, Qt::Key_Tab);
    const auto *first = qobject_cast<QButton *>(QApplication::focusWidget());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->showsFocus());
    focused = QApplication::focusWidget();

    // The same keys that worked before the sheet opened must now leave the count at 1.
    QTest::keyClick(focused, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(beneath->shortcuts, 1);
    // Tab and Shift+Tab take turns, three times each, and the focus is read anew for every press
    // because the last one moved it.
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), i % 2 ? Qt::Key_Backtab : Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr);
        EXPECT_TRUE(host->sheet()->isAncestorOf(now)) << "Tab left the sheet";
    }
    QTest::mouseClick(&h.window, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(beneath->clicks, 0);

    // Denying and then dismissing takes the sheet away by its normal route, after which both the
    // focus and the shortcut must work beneath again.
    QTest::mouseClick(request()->denyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return outcome() != nullptr; }));
    ASSERT_TRUE(dismiss());
    EXPECT_EQ(QApplication::focusWidget(), beneath->button) << "focus goes back where it was";
    QTest::keyClick(beneath->button, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(beneath->shortcuts, 2);
}

TEST_F(PushSheetTest, ARequestArrivingWhileLockedWaitsUnderTheLockScreen)
{
    AppLock &lock = h.services->appLock();
    runTask(lock.setPin(pin));
    lock.onBackground();
    // After 61 seconds in the background the app is expected to be locked on return, which the
    // checks below confirm before the push arrives.
    h.clock.advance(61'000);
    lock.onForeground();
    QCoreApplication::processEvents();
    ASSERT_TRUE(lock.locked());
    ASSERT_NE(gate->lockScreen(), nullptr);

    // The expiry is worked out after the clock was moved, so the request has its full 60 seconds
    // from here.
    push(QStringLiteral("c1"), pending(60));
    ASSERT_TRUE(host->isShowing());
    // Showing and visible differ here: the host already has a sheet for the request, but it stays
    // hidden behind the lock screen.
    EXPECT_FALSE(host->sheet()->isVisible());
    EXPECT_TRUE(gate->lockScreen()->isVisible());
    // The countdown goes on under the lock, although nobody can see the request.
    tick(20);

    ASSERT_TRUE(std::holds_alternative<PinOk>(runTask(lock.checkPin(pin))));
    QCoreApplication::processEvents();
    ASSERT_TRUE(host->sheet()->isVisible());
    // The animation clock has not moved since the unlocking, so an entry already complete would
    // mean it had run out of sight.
    EXPECT_LT(host->sheet()->entry(), 1.0) << "the sheet enters when the lock goes";
    settle();
    EXPECT_EQ(host->sheet()->entry(), 1.0);
    ASSERT_NE(request(), nullptr);
    // Of the 60 seconds, 20 passed under the lock; settle() moved only the animations, so 40
    // remain.
    EXPECT_EQ(request()->countdown()->secondsText(), "40");
}

} // namespace quillmar::test
