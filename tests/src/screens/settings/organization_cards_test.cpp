/*
 * Tests the organization cards of the settings screen against a fake server: what they show, what
 * their rows and buttons send, and what is stored afterwards. Deployments are put in storage
 * before open(), because the start reads them from there. A click then runs an action that marks
 * the screen with a busy key, sends its request and ends with a snack bar or a change in the
 * registry. Answers marked as held keep a request in flight until release(), which lets a test
 * look at the state in between.
 */
#include "settings_fixture.h"

#include "screens/accounts/devices_screen.h"
#include "screens/accounts/rename_sheet.h"
#include "screens/settings/about_card.h"
#include "screens/settings/deployment_card.h"
#include "screens/settings/security_card.h"
#include "widgets/info_banner.h"
#include "widgets/labelled_field.h"
#include "widgets/monogram.h"

using namespace quillmar;
using quillmar::test::click;
using quillmar::test::ServerAnswer;
using quillmar::test::waitUntil;

namespace {

// Scripted answers and request counts both go by these paths, so they must match what the program
// sends.
const QString pushPath = QStringLiteral("/api/v1/device/push");
const QString renamePath = QStringLiteral("/api/v1/device/rename");
const QString testPushPath = QStringLiteral("/api/v1/device/testPush");
const QString unenrollPath = QStringLiteral("/api/v1/device/unenroll");
const QString pushTokenPath = QStringLiteral("/api/v1/device/pushToken/refresh");

struct OrganizationCardsTest : test::SettingsFixture {
    // Null when the screen has no card for `id`, as after a removal.
    DeploymentCard *card(const char *id = "d1") const { return screen->card(QString::fromUtf8(id)); }

    // Counts what the server has received since it was made, so a test compares two readings
    // instead of expecting a fixed number.
    int requests() const { return int(h.server.received().size()); }

    // The deployment must be in the registry, since the lookup is dereferenced unchecked. A
    // deployment without a device name gives an empty string.
    QString storedName(const char *id = "d1") const
    {
        return h.services->registry().byId(QString::fromUtf8(id))->deviceName.value_or(QString());
    }
};

} // namespace

TEST_F(OrganizationCardsTest, ARevokedDeploymentOffersOnlyRenamingAndRemoving)
{
    store({.id = QStringLiteral("d1"), .orgIds = {5}, .status = DeploymentStatus::revoked});
    open();
    DeploymentCard &revoked = *card();
    EXPECT_EQ(revoked.label(), QStringLiteral("Acme"));
    EXPECT_EQ(revoked.host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(revoked.bannerText(),
              QStringLiteral("This server no longer recognises this device. Re-enroll to restore approvals."));
    EXPECT_FALSE(revoked.enableButton()->hasAction());

    // Read after open(), so that requests sent while opening do not count against the clicks
    // below.
    const int before = requests();
    click(revoked.pushSwitch());
    click(revoked.devicesRow());
    click(revoked.testRow());
    // Gives work queued by the clicks a chance to run; otherwise the checks that nothing happened
    // could pass too early.
    QCoreApplication::processEvents();
    EXPECT_TRUE(revoked.pushSwitch()->value());
    // Two routes is the stack with settings open and nothing over it. A sheet, a dialog or the
    // devices screen makes it three.
    EXPECT_EQ(h.navigator->routes().size(), 2);
    EXPECT_EQ(requests(), before);

    // The name row still works on a revoked deployment, unlike the three rows clicked above.
    click(revoked.nameRow());
    ASSERT_TRUE(waitForRoutes(3));
    EXPECT_NE(h.navigator->currentRoute()->page()->findChild<RenameSheet *>(), nullptr);
    h.navigator->pop();
    ASSERT_TRUE(waitForRoutes(2));
    click(revoked.removeButton());
    ASSERT_TRUE(waitForRoutes(3));
    EXPECT_EQ(topText(QStringLiteral("Remove ")), QStringLiteral("Remove Acme?"));
    answer(QStringLiteral("Cancel"));
}

TEST_F(OrganizationCardsTest, AnActiveDeploymentsRowsLeadToItsDevices)
{
    store({.id = QStringLiteral("d1"), .orgIds = {5}, .windowsHelloKey = true});
    open();
    DeploymentCard &active = *card();
    EXPECT_EQ(active.bannerText(), QString());
    EXPECT_EQ(active.pushRow()->subtitle(), QStringLiteral("Approve sign-ins from this device"));
    EXPECT_EQ(active.biometricRow()->title(), QStringLiteral("Windows Hello approval"));
    EXPECT_EQ(active.biometricRow()->subtitle(), QStringLiteral("Every approval is signed with Windows Hello"));
    EXPECT_FALSE(active.enableButton()->isVisibleTo(&active));   // a check mark in its place
    EXPECT_EQ(active.nameRow()->subtitle(), QStringLiteral("Office PC"));   // as the server's list gave it

    click(active.devicesRow());
    ASSERT_TRUE(waitForRoutes(3));
    auto *devices = qobject_cast<DevicesScreen *>(h.navigator->currentRoute()->page());
    ASSERT_NE(devices, nullptr);
    EXPECT_EQ(devices->deploymentId(), QStringLiteral("d1"));
}

TEST_F(OrganizationCardsTest, AFailingPushSwitchKeepsItsValueAndSaysWhy)
{
    store({.id = QStringLiteral("d1"), .orgIds = {5}});
    open();
    ServerAnswer refused = ServerAnswer::json(503, {{"error", "Push is paused for maintenance"}});
    // Held back so that the spinner and the busy key can be seen while the request is under way.
    refused.held = true;
    h.server.answer(pushPath, refused);

    click(card()->pushSwitch());
    ASSERT_TRUE(waitUntil([&] { return h.server.heldCount() == 1; }));
    EXPECT_TRUE(card()->spinnerShown(QStringLiteral("#push")));
    // The key joins the deployment's id and the action, here `d1` and `#push`; the card's spinner
    // is asked for by the second part alone.
    EXPECT_EQ(screen->busyKey(), QStringLiteral("d1#push"));

    h.server.release();
    ASSERT_TRUE(waitUntil([&] { return !screen->busyKey(); }));
    EXPECT_EQ(snack(), QStringLiteral("Push is paused for maintenance"));
    EXPECT_FALSE(card()->spinnerShown(QStringLiteral("#push")));
    // The switch was on, so the click asked for `enabled: false`. After the 503 both the switch
    // and the registry are still on, which shows that the new value is not kept unless the server
    // accepts it.
    EXPECT_TRUE(card()->pushSwitch()->value());
    EXPECT_TRUE(h.services->registry().byId(QStringLiteral("d1"))->pushEnabled);
    EXPECT_EQ(h.server.last(pushPath)->json(), Json({{"enabled", false}}));
}

TEST_F(OrganizationCardsTest, RenamingSendsTheTrimmedNameAndIgnoresABlankOne)
{
    store({.id = QStringLiteral("d1"), .orgIds = {5}});
    open();
    h.server.answer(renamePath, ServerAnswer::json(200, Json::object()));
    // The cases share one screen and run in order. The blank names come first because each round
    // expects the field to open with `Office PC`; the third case changes that name. `sent` is a
    // running total: 0, 0, then 1.
    const struct {
        const char *typed;
        int sent;             // rename requests after this case
        const char *stored;
    } cases[] = {
        {"   ", 0, "Office PC"},
        {"", 0, "Office PC"},
        {"  Desk PC \t", 1, "Desk PC"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        click(card()->nameRow());
        ASSERT_TRUE(waitForRoutes(3));
        auto *sheet = h.navigator->currentRoute()->page()->findChild<RenameSheet *>();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(topText(QStringLiteral("Rename")), QStringLiteral("Rename device"));
        EXPECT_EQ(sheet->field()->text(), QStringLiteral("Office PC"));
        sheet->field()->setText(QString::fromUtf8(c.typed));
        answer(QStringLiteral("Save"));
        ASSERT_TRUE(waitForRoutes(2));
        // For a blank name the total is already right, so this mainly waits for the busy mark to
        // go. For `  Desk PC \t` it also waits for the one request.
        ASSERT_TRUE(waitUntil([&] { return h.server.count(renamePath) == c.sent && !screen->busyKey(); }));
        EXPECT_EQ(storedName(), QString::fromUtf8(c.stored));
        EXPECT_EQ(card()->nameRow()->subtitle(), QString::fromUtf8(c.stored));
    }
    EXPECT_EQ(h.server.last(renamePath)->json(), Json({{"deviceName", "Desk PC"}}));
}

TEST_F(OrganizationCardsTest, TestNotificationSaysWhatTheServerAnsweredAndSendsAMissingTokenAgain)
{
    store({.id = QStringLiteral("d1"), .orgIds = {5}});
    open();
    // The status alone does not decide the message: a 409 with `push_disabled` says to turn push
    // on, while a 409 with `no_token` is handled like a 410 and sends the token again. A
    // `channelAnswer` is given just for the cases where that second request is expected.
    const struct {
        const char *name;
        ServerAnswer answer;
        std::optional<ServerAnswer> channelAnswer;   // to the channel sent again
        const char *shown;
    } cases[] = {
        {"sent", ServerAnswer::json(200, Json::object()), std::nullopt,
         "Test notification sent. It should arrive in a few seconds."},
        {"push off", ServerAnswer::json(409, {{"error", "push_disabled"}}), std::nullopt,
         "Push approvals are off for this computer. Turn them on first."},
        {"token gone, sent again", ServerAnswer::json(410, Json::object()), ServerAnswer::json(200, Json::object()),
         "The server didn't have a working notification token for this computer. It has been sent again. Try once more."},
        {"token gone, refused again", ServerAnswer::json(409, {{"error", "no_token"}}),
         ServerAnswer::json(500, {{"error", "boom"}}),
         "The server didn't have a working notification token for this computer, and it could not be sent again."},
        {"too many", ServerAnswer::json(429, Json::object()), std::nullopt,
         "Too many test notifications. Wait a few minutes."},
        {"failed", ServerAnswer::json(502, Json::object()), std::nullopt,
         "The server couldn't send a notification. Ask your administrator to check push settings."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The wait below ends at the first non-empty snack bar, so one left from the case before
        // would end it at once with the wrong text.
        SnackBar::hide(&h.window);
        h.server.answer(testPushPath, c.answer);
        // Taken anew for each case, because earlier sends of the token stay in the server's count.
        const int channelSends = h.server.count(pushTokenPath);
        if (c.channelAnswer)
            h.server.answer(pushTokenPath, *c.channelAnswer);
        click(card()->testRow());
        ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
        EXPECT_EQ(snack(), QString::fromUtf8(c.shown));
        EXPECT_FALSE(screen->busyKey().has_value());
        // The channel goes to the server again only when the server lost the token.
        EXPECT_EQ(h.server.count(pushTokenPath) - channelSends, c.channelAnswer ? 1 : 0);
        if (c.channelAnswer) {
            EXPECT_EQ(h.server.last(pushTokenPath)->json(),
                      Json({{"pushTransport", "wns"}, {"pushToken", "https://push.example/channel/1"}}));
        }
    }
}

// A plain TEST that builds its own fixture for each case, since a case that removes the deployment
// would leave nothing for the next one to work on.
TEST(OrganizationCards, RemovingAsksFirstAndAnUnreachableServerLeavesTheChoiceToKeep)
{
    const struct {
        const char *name;
        ServerAnswer server;
        const char *secondAnswer;   // to "Server unreachable"; none when it is not asked
        bool gone;
    } cases[] = {
        {"confirmed by the server", ServerAnswer::json(200, Json::object()), nullptr, true},
        {"unreachable, kept", ServerAnswer::json(503, Json::object()), "Keep", false},
        {"unreachable, removed here", ServerAnswer::json(503, Json::object()), "Remove locally", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The test base class leaves TestBody() pure virtual, so the fixture needs this empty one
        // before it can be made as a local object.
        struct Case : test::SettingsFixture {
            void TestBody() override {}
        } f;
        f.store({.id = QStringLiteral("d1"), .orgIds = {5}});
        f.open();
        f.h.server.answer(unenrollPath, c.server);
        click(f.screen->card(QStringLiteral("d1"))->removeButton());
        ASSERT_TRUE(f.waitForRoutes(3));
        EXPECT_EQ(f.topText(QStringLiteral("This device")),
                  QStringLiteral("This device will stop receiving approvals from that server and its keys will be "
                                 "deleted. You will need a new invite to come back."));
        f.answer(QStringLiteral("Remove"));
        if (c.secondAnswer) {
            // Asked only after the server failed to confirm. The removal is still waiting for this
            // choice, so its spinner keeps turning under the dialog.
            ASSERT_TRUE(waitUntil([&] { return f.topText(QStringLiteral("Server")) == QStringLiteral("Server unreachable"); }));
            EXPECT_TRUE(f.screen->card(QStringLiteral("d1"))->spinnerShown(QStringLiteral("#unenroll")));
            f.answer(QString::fromUtf8(c.secondAnswer));
        }
        ASSERT_TRUE(waitUntil([&] { return f.h.navigator->routes().size() == 2 && !f.screen->busyKey(); }));
        // One request in all three cases: neither Keep nor Remove locally asks the server a second
        // time.
        EXPECT_EQ(f.h.server.count(unenrollPath), 1);
        EXPECT_EQ(f.h.services->registry().byId(QStringLiteral("d1")).has_value(), !c.gone);
        EXPECT_EQ(f.screen->card(QStringLiteral("d1")) != nullptr, !c.gone);
        // `d1` is the only deployment, so removing it must also bring up the empty state, and
        // keeping it must not.
        EXPECT_EQ(f.screen->showsNoOrganizations(), c.gone);
        // GoogleTest calls TearDown() only on the test object it runs itself, so this one is
        // called by hand.
        f.TearDown();
    }
}

TEST_F(OrganizationCardsTest, AnActionClearsTheBusyMarkOnlyWhileItIsStillItsOwn)
{
    // Two deployments on two servers, so that each answer can be released on its own.
    test::FakeOrgServer other(h.clock);
    store({.id = QStringLiteral("d1"), .orgIds = {5}});
    Deployment globex = store({.id = QStringLiteral("d2"), .orgIds = {7}, .orgName = QStringLiteral("Globex")});
    // The device key was made for the first server's deployment, so the second server has to be
    // told to trust it too.
    other.trustDeviceKey(*globex.apiPublicKey);
    // Points `d2` at the second server by editing the stored list. Deployments are appended as
    // they are stored, so `d2` is at index 1. This has to be done before open(), after which the
    // list has already been read.
    Json list = Json::parse(h.storage.values.value(QStringLiteral("deployments_v1")).toStdString());
    list[1]["baseUrl"] = other.baseUrl().toStdString();
    h.storage.values.insert(QStringLiteral("deployments_v1"), QString::fromStdString(list.dump()));
    open();

    ServerAnswer held = ServerAnswer::json(200, Json::object());
    held.held = true;
    h.server.answer(testPushPath, held);
    other.answer(pushPath, held);

    // The order matters: the test on `d1` takes the busy mark first, then the push switch on `d2`
    // takes it over while the first request is still held.
    click(card("d1")->testRow());
    ASSERT_TRUE(waitUntil([&] { return h.server.heldCount() == 1; }));
    click(card("d2")->pushSwitch());
    ASSERT_TRUE(waitUntil([&] { return other.heldCount() == 1; }));
    EXPECT_EQ(screen->busyKey(), QStringLiteral("d2#push"));

    // The first action ends while the second runs: the mark stays the second's.
    h.server.release();
    // The snack bar tells that the first action has ended; the busy key cannot, as it should not
    // change here.
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(screen->busyKey(), QStringLiteral("d2#push"));
    EXPECT_TRUE(card("d2")->spinnerShown(QStringLiteral("#push")));
    scrollTo(card("d2"));
    h.shoot(QStringLiteral("settings-busy"));

    other.release();
    ASSERT_TRUE(waitUntil([&] { return !screen->busyKey(); }));
    // This time the server answered 200, so the push value that was switched off is stored.
    EXPECT_FALSE(h.services->registry().byId(QStringLiteral("d2"))->pushEnabled);
}

TEST_F(OrganizationCardsTest, TheMonogramShowsTheWholeFirstCharacterUpperCased)
{
    // The middle two names start with characters that take two UTF-16 units in a QString; U+10428
    // is D801 DC28. Taking one unit would show half a character, and no capital could be found for
    // it. The last name is split into two literals because the `e` of `evil` is a hex digit and
    // would otherwise be read as part of the escape before it.
    const struct {
        const char *orgName;
        const char *letter;
    } cases[] = {
        {"acme", "A"},
        {"\xF0\x90\x90\xA8nterprise", "\xF0\x90\x90\x80"},   // U+10428 DESERET SMALL LONG I, capital U+10400
        {"\xF0\x9F\x94\x91 keys", "\xF0\x9F\x94\x91"},         // U+1F511 has no capital
        {"\xE2\x80\xAE" "evil", "E"},                          // a bidi control is not a character to show
    };
    int index = 0;
    // Braced initialisers are evaluated from left to right, so `index` is raised for the id before
    // it is used for the organisation: `d1` gets 1, and so on to `d4` with 4.
    for (const auto &c : cases)
        store({.id = QStringLiteral("d%1").arg(++index), .orgIds = {index}, .orgName = QString::fromUtf8(c.orgName)});
    open();
    // Back to zero so that the second loop meets the same ids in the same order as the first.
    index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.letter);
        EXPECT_EQ(screen->card(QStringLiteral("d%1").arg(++index))->monogram()->letter(), QString::fromUtf8(c.letter));
    }
}

TEST_F(OrganizationCardsTest, PictureOfTheOrganizationsWithARevokedOneAndABusyOne)
{
    store({.id = QStringLiteral("d1"), .orgIds = {5}, .windowsHelloKey = true});
    store({.id = QStringLiteral("d2"), .orgIds = {7}, .status = DeploymentStatus::revoked,
           .orgName = QStringLiteral("Globex Corporation")});
    open();
    ServerAnswer held = ServerAnswer::json(200, Json::object());
    // Keeps the test on `d1` running, and with it the busy state, until both pictures are taken.
    held.held = true;
    h.server.answer(testPushPath, held);
    QTest::keyClick(card("d1")->testRow(), Qt::Key_Space);   // by key: no ripple in the picture
    ASSERT_TRUE(waitUntil([&] { return h.server.heldCount() == 1; }));
    scrollTo(card("d1"));
    h.shoot(QStringLiteral("settings-organizations"));
    scrollTo(card("d2"));
    h.shoot(QStringLiteral("settings-organizations-revoked"));
    // Lets the held action finish before the test ends, so that it does not run on while the
    // fixture is taken down.
    h.server.release();
    ASSERT_TRUE(waitUntil([&] { return !screen->busyKey(); }));
}

TEST_F(OrganizationCardsTest, OneTestNotificationAtATimeWhateverHoldsTheBusyMark)
{
    store({.id = QStringLiteral("d1"), .orgIds = {5}});
    open();
    ServerAnswer held = ServerAnswer::json(200, Json::object());
    held.held = true;
    h.server.answer(testPushPath, held);
    // Both requests are held at the same server, so the single release() further down lets both
    // go.
    h.server.answer(pushPath, held);

    click(card()->testRow());
    ASSERT_TRUE(waitUntil([&] { return h.server.heldCount() == 1; }));
    EXPECT_TRUE(card()->spinnerShown(QStringLiteral("#test")));
    // The first test is still held, so this click must not send a second request; the count stays
    // at 1.
    click(card()->testRow());
    EXPECT_EQ(h.server.count(testPushPath), 1);

    // Another action takes the mark: the test still runs, and its row still waits for it.
    click(card()->pushSwitch());
    ASSERT_TRUE(waitUntil([&] { return h.server.heldCount() == 2; }));
    EXPECT_EQ(screen->busyKey(), QStringLiteral("d1#push"));
    EXPECT_TRUE(card()->spinnerShown(QStringLiteral("#test")));
    click(card()->testRow());
    // The busy key now names the push action, so the row cannot rely on that key alone to know
    // that its test is still running.
    EXPECT_EQ(h.server.count(testPushPath), 1);

    h.server.release();
    // Both conditions are needed, since the busy key and the row's own spinner belong to different
    // actions and may end in either order.
    ASSERT_TRUE(waitUntil([&] { return !screen->busyKey() && !card()->spinnerShown(QStringLiteral("#test")); }));
    EXPECT_EQ(h.server.count(testPushPath), 1);
    EXPECT_EQ(snack(), QStringLiteral("Test notification sent. It should arrive in a few seconds."));

    // Once it has ended, the next test may go.
    h.server.answer(testPushPath, ServerAnswer::json(200, Json::object()));
    click(card()->testRow());
    ASSERT_TRUE(waitUntil([&] { return h.server.count(testPushPath) == 2 && !screen->busyKey(); }));
}

TEST_F(OrganizationCardsTest, AWindowsHelloKeyThatCannotBeMadeSaysWhy)
{
    store({.id = QStringLiteral("d1"), .orgIds = {5}});
    open();
    // Cancelling is the person's own choice and gives no message. The other two kinds have fixed
    // texts; the detail `tpm busy` appears in none of them.
    const struct {
        const char *name;
        platform::HelloErrorKind kind;
        const char *said;
    } cases[] = {
        {"cancelled", platform::HelloErrorKind::userCancelled, ""},
        {"no Windows Hello", platform::HelloErrorKind::notEnrolled, "Windows Hello isn't set up on this computer."},
        {"other", platform::HelloErrorKind::other, "Couldn't create the key. Check that Windows Hello is set up."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SnackBar::hide(&h.window);
        h.hello.createError = platform::HelloError{c.kind, QStringLiteral("tpm busy")};
        click(card()->enableButton());
        ASSERT_TRUE(waitUntil([&] { return !screen->busyKey(); }));
        // An empty snack bar gives nothing to wait for, so the event loop runs once more to let a
        // late message show itself before the check.
        QCoreApplication::processEvents();
        EXPECT_EQ(snack(), QString::fromUtf8(c.said));
        EXPECT_TRUE(card()->enableButton()->isVisibleTo(card()));
        EXPECT_FALSE(h.services->registry().byId(QStringLiteral("d1"))->hasBiometricKey);
    }
    // The key could not be made in any case, so there was no public key to register and the server
    // was never asked.
    EXPECT_EQ(h.server.count(QStringLiteral("/api/v1/device/key/biometric")), 0);
}

TEST_F(OrganizationCardsTest, TabGoesDownTheColumnThroughEachOrganisationBeforeSigningOut)
{
    store({.id = QStringLiteral("d1"), .orgIds = {5}});
    store({.id = QStringLiteral("d2"), .orgIds = {7}});
    open();
    // Keyboard focus goes only to widgets of the active window, so the steps below need this
    // first.
    ASSERT_TRUE(h.activate());
    QWidget *securityLast = screen->securityCard()->approvalSwitch();
    QWidget *signOut = screen->aboutCard()->signOutButton();
    // Only the borders between cards are stepped over: a card is entered at its push switch and
    // left at its remove button. Two steps go backwards to show that Shift+Tab follows the same
    // order in reverse.
    const struct {
        QWidget *from;
        Qt::Key key;
        QWidget *to;
    } steps[] = {
        {securityLast, Qt::Key_Tab, card("d1")->pushSwitch()},
        {card("d1")->removeButton(), Qt::Key_Tab, card("d2")->pushSwitch()},
        {card("d2")->removeButton(), Qt::Key_Tab, signOut},
        {signOut, Qt::Key_Backtab, card("d2")->removeButton()},
        {card("d1")->pushSwitch(), Qt::Key_Backtab, securityLast},
    };
    for (const auto &step : steps) {
        step.from->setFocus(Qt::OtherFocusReason);
        // Fatal, so that a widget that cannot take the focus is not mistaken for a wrong tab
        // order.
        ASSERT_EQ(QApplication::focusWidget(), step.from);
        QTest::keyClick(step.from, step.key);
        EXPECT_EQ(QApplication::focusWidget(), step.to)
            << step.from->metaObject()->className() << " " << step.from->accessibleName().toStdString() << " went to "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->accessibleName().toStdString() : "nothing");
    }
}
