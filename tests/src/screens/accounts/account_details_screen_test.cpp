/*
 * Drives the account details screen against the fake server and checks what it shows, what it
 * sends and where the navigator ends up. start() stores two deployments with three accounts and
 * shows a plain home widget; open() then pushes the screen and keeps it in `screen`, which the
 * helpers search. The route count tells the state: 1 is home, 2 the details screen, 3 a sheet
 * above it. Requests run asynchronously, so checks on their results first wait with waitUntil() or
 * runTask().
 */
#include "accounts_fixture.h"

#include "screens/accounts/account_details_screen.h"
#include "screens/accounts/action_row.h"
#include "screens/accounts/delete_sheet.h"
#include "screens/accounts/rename_sheet.h"
#include "screens/accounts/toggle_row.h"
#include "widgets/info_banner.h"
#include "widgets/labelled_field.h"
#include "widgets/q_switch.h"
#include "widgets/setting_row.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"

#include <QLineEdit>

using namespace quillmar;
using quillmar::test::ServerAnswer;
using quillmar::test::waitUntil;

namespace {

const QString updatePath = QStringLiteral("/api/v1/device/accounts/update");
const QString removePath = QStringLiteral("/api/v1/device/accounts/remove");
const QString unenrollPath = QStringLiteral("/api/v1/device/unenroll");

// The accounts differ in the fields they leave out, and the expected titles follow from that:
// `ann` shows its displayName, `annOps` has a tenantName alone and shows "Ops", and `annGlobex`
// has neither, so the removal sheet calls it "Globex" after its organisation.
const Json ann = {{"id", 11}, {"orgId", 5}, {"email", "ann@acme.test"}, {"displayName", "Ann at Acme"},
                  {"identityKind", "ad_user"}, {"pushEnabled", true}, {"requireBiometric", false}};
const Json annOps = {{"id", 12}, {"orgId", 5}, {"email", "ann.ops@acme.test"}, {"tenantName", "Ops"}};
const Json annGlobex = {{"id", 21}, {"orgId", 7}, {"email", "ann@globex.test"}};

const AccountRef annRef{QStringLiteral("d1"), 5, 11};
const AccountRef annOpsRef{QStringLiteral("d1"), 5, 12};
const AccountRef globexRef{QStringLiteral("d2"), 7, 21};

struct AccountDetailsScreenTest : test::AccountsFixture {
    // d1 (Acme, with a Windows Hello key) holds two accounts, d2 (Globex, without) one.
    void start()
    {
        store({.id = QStringLiteral("d1"), .orgIds = {5}, .windowsHelloKey = true, .accounts = {ann, annOps}});
        store({.id = QStringLiteral("d2"), .orgIds = {7}, .orgName = QStringLiteral("Globex"), .accounts = {annGlobex}});
        h.start();
        // Two accounts of d1 and one of d2. A failed ASSERT leaves start() but not the test that
        // called it, so later failures in the log may be results of this one.
        ASSERT_EQ(h.services->accounts().accounts().size(), 3);
        h.show(std::make_unique<QWidget>());   // the home screen below
    }

    // Has to run before action(), openSheet() or shown(), which read through `screen`. The
    // unique_ptr hands the widget over to the navigator, so `screen` is not to be used once its
    // route is popped.
    AccountDetailsScreen *open(const AccountRef &ref, ScreenContext *context = nullptr)
    {
        screen = h.show(std::make_unique<AccountDetailsScreen>(context ? *context : *h.context, ref));
        return screen;
    }

    ActionRow *action(const QString &text) const
    {
        for (ActionRow *row : screen->findChildren<ActionRow *>()) {
            if (row->text() == text)
                return row;
        }
        return nullptr;
    }

    // Clicks the named row, waits for a third route and looks for the sheet on its page. Null
    // means that no route came up in time or that it holds another kind of sheet. The details
    // screen has to be the second route, since an extra one would end the wait too early.
    template<typename Sheet>
    Sheet *openSheet(const QString &action)
    {
        // `this->` is needed because the parameter hides the method of the same name.
        QTest::mouseClick(this->action(action), Qt::LeftButton);
        if (!waitUntil([&] { return h.navigator->routes().size() == 3; }))
            return nullptr;
        return h.navigator->currentRoute()->page()->findChild<Sheet *>();
    }

    // Compares the whole text. isVisibleTo(screen) judges visibility within the screen, so the
    // window need not be on display, while a label in a hidden part of the screen doesn't count.
    bool shown(const QString &text) const
    {
        const auto texts = screen->findChildren<StyledText *>();
        return std::any_of(texts.begin(), texts.end(),
                           [&](StyledText *t) { return t->isVisibleTo(screen) && t->text() == text; });
    }

    AccountDetailsScreen *screen = nullptr;
};

} // namespace

// Follows the fields of `ann` to their places on the screen: pushEnabled true turns the push
// switch on, requireBiometric false gives the "Not enforced" subtitle, and identityKind "ad_user"
// reads "Directory identity". As d1 has a Windows Hello key, the verification banner stays hidden.
TEST_F(AccountDetailsScreenTest, ShowsTheAccountItsServerAndItsSwitches)
{
    start();
    open(annRef);

    EXPECT_TRUE(shown(QStringLiteral("Ann at Acme")));
    EXPECT_TRUE(shown(QStringLiteral("ann@acme.test")));
    EXPECT_TRUE(shown(QStringLiteral("Directory identity")));
    EXPECT_EQ(screen->pushRow()->row()->subtitle(), QStringLiteral("Tap Approve on a push notification"));
    EXPECT_TRUE(screen->pushRow()->toggle()->value());
    EXPECT_EQ(screen->verificationRow()->row()->title(), QStringLiteral("Windows Hello required"));
    EXPECT_EQ(screen->verificationRow()->row()->subtitle(), QStringLiteral("Not enforced for this account"));
    EXPECT_FALSE(screen->verificationBanner()->isVisibleTo(screen));
    const auto rows = screen->findChildren<SettingRow *>();
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](SettingRow *r) {
        return r->title() == QStringLiteral("127.0.0.1") && r->subtitle() == QStringLiteral("Acme");
    }));
    h.shoot(QStringLiteral("account-details"));

    // Without a kind there is no identity line.
    h.navigator->pop();
    open(annOpsRef);
    EXPECT_TRUE(shown(QStringLiteral("Ops")));
    const auto texts = screen->findChildren<StyledText *>();
    // Checks the ending, so an identity line of another kind would fail here too, not just the
    // "Directory identity" seen above.
    EXPECT_FALSE(std::any_of(texts.begin(), texts.end(), [&](StyledText *t) {
        return t->isVisibleTo(screen) && t->text().endsWith(QLatin1String(" identity"));
    }));
}

// Windows Hello is missing twice over: d2 was stored without a key, and this context's AppState is
// built on a fake whose probe says no. The services remain the harness's, so the account comes
// from start() as usual.
TEST_F(AccountDetailsScreenTest, WithoutAWindowsHelloKeyABannerTakesTheVerificationSwitchsPlace)
{
    start();
    // A computer without Windows Hello.
    test::FakeUserVerification none;
    none.probeOutcome = false;
    AppState state(h.storage, h.prefs, none, h.clock);
    QWidget host;
    ScreenContext passcode(*h.services, state, ScreenPlatform{h.clipboard, h.launcher, {}, h.timers}, host);
    open(globexRef, &passcode);

    EXPECT_FALSE(screen->verificationRow()->isVisibleTo(screen));
    ASSERT_TRUE(screen->verificationBanner()->isVisibleTo(screen));
    EXPECT_EQ(screen->verificationBanner()->text(),
              QStringLiteral("Turn on Device passcode approval in Settings to enforce it for this account."));
    const auto rows = screen->findChildren<SettingRow *>();
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](SettingRow *r) { return r->subtitle() == QStringLiteral("Globex"); }));
}

// Follows one refused change through its stages: the switch moves at once and spins, the error
// then appears beside the refused value, and dismissing it brings back true, which the server
// still holds.
TEST_F(AccountDetailsScreenTest, AFailedSwitchShowsItsErrorUntilDismissedThenTheServersValue)
{
    start();
    open(annRef);
    h.server.answerOnce(updatePath, ServerAnswer::json(500, {{"error", "Policy forbids this"}}));

    QTest::mouseClick(screen->pushRow()->toggle(), Qt::LeftButton);
    EXPECT_FALSE(screen->pushRow()->toggle()->value());   // shown at once
    EXPECT_TRUE(screen->pushRow()->spinner()->isVisibleTo(screen));
    ASSERT_TRUE(waitUntil([&] { return !screen->pushRow()->errorText().isEmpty(); }));
    EXPECT_EQ(screen->pushRow()->errorText(), QStringLiteral("Policy forbids this"));
    EXPECT_FALSE(screen->pushRow()->toggle()->value());   // still the value that failed
    EXPECT_FALSE(screen->pushRow()->spinner()->isVisibleTo(screen));
    EXPECT_EQ(h.server.last(updatePath)->json()["pushEnabled"], false);

    QTest::mouseClick(screen->pushRow()->dismissLink(), Qt::LeftButton);
    EXPECT_TRUE(screen->pushRow()->errorText().isEmpty());
    EXPECT_TRUE(screen->pushRow()->toggle()->value());
    EXPECT_EQ(screen->pushRow()->row()->subtitle(), QStringLiteral("Tap Approve on a push notification"));
}

TEST_F(AccountDetailsScreenTest, RenamingSendsTheTrimmedNameAndNothingForBlanks)
{
    start();
    open(annRef);
    h.server.answer(updatePath, ServerAnswer::json(200, Json::object()));
    // Blank input closes the sheet without a request, "  Ann (work)  " goes out as "Ann (work)"
    // with its inner space kept, and the last case takes the Enter key. `sent` is nullopt where no
    // request may go out.
    const struct {
        const char *typed;
        bool submit;   // Enter instead of "Save"
        std::optional<const char *> sent;
    } cases[] = {
        {"   ", false, std::nullopt},
        {"  Ann (work)  ", false, "Ann (work)"},
        {"Ann again", true, "Ann again"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // The server's counts add up over the loop, so each case compares with its own starting
        // value.
        const int updates = h.server.count(updatePath);
        auto *sheet = openSheet<RenameSheet>(QStringLiteral("Rename account"));
        ASSERT_TRUE(sheet);
        // Read from the model because the second case has already changed the title when the third
        // opens the sheet.
        EXPECT_EQ(sheet->field()->text(), h.services->accounts().byRef(annRef)->title());
        sheet->field()->lineEdit()->clear();
        QTest::keyClicks(sheet->field()->lineEdit(), QString::fromUtf8(c.typed));
        if (c.submit)
            QTest::keyClick(sheet->field()->lineEdit(), Qt::Key_Return);
        else
            QTest::mouseClick(button(QStringLiteral("Save")), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return h.navigator->routes().size() == 2; }));
        if (!c.sent) {
            // Lets queued events run first, so that a request about to go out would be counted.
            QCoreApplication::processEvents();
            EXPECT_EQ(h.server.count(updatePath), updates);
            continue;
        }
        EXPECT_TRUE(shown(QString::fromUtf8(*c.sent)));   // at once, as a pending edit
        ASSERT_TRUE(waitUntil([&] { return h.server.count(updatePath) == updates + 1; }));
        EXPECT_EQ(h.server.last(updatePath)->json()["displayName"], *c.sent);
    }
}

TEST_F(AccountDetailsScreenTest, RemovingTheLastAccountUnenrollsTheDeviceAndAnotherOnlyTheAccount)
{
    h.server.answer(removePath, ServerAnswer::json(200, Json::object()));
    h.server.answer(unenrollPath, ServerAnswer::json(200, Json::object()));
    start();
    // The unenrolling case has to come last: count(unenrollPath) adds up, so it is 0 after the
    // first case and 1 after the second. In the other order it would be 1 after both.
    const struct {
        const char *name;
        AccountRef ref;
        QString heading;
        QString body;
        QString confirm;
        bool unenrolled;
    } cases[] = {
        {"one of two", annRef, QStringLiteral("Remove this account?"),
         QStringLiteral("Removing Ann at Acme stops approvals for it. Your other accounts on this server are unaffected."),
         QStringLiteral("Remove account"), false},
        {"the last", globexRef, QStringLiteral("Remove this device?"),
         QStringLiteral("Removing Globex is the last account on this server, so this device will be unenrolled and its "
                        "keys deleted. You'll need a new invite to come back."),
         QStringLiteral("Remove device"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        open(c.ref);
        auto *sheet = openSheet<DeleteSheet>(QStringLiteral("Remove account"));
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->heading(), c.heading);
        EXPECT_EQ(sheet->body(), c.body);
        h.shoot(QStringLiteral("account-details-remove-") + (c.unenrolled ? QStringLiteral("last") : QStringLiteral("one")));

        // The details screen has a "Remove account" row as well, but button() searches the current
        // route, which is the sheet.
        QTest::mouseClick(button(c.confirm), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return h.navigator->routes().size() == 1; }));   // back home
        EXPECT_FALSE(h.services->accounts().byRef(c.ref));
        EXPECT_EQ(h.server.last(removePath)->json()["id"], c.ref.accountId);
        EXPECT_EQ(h.services->registry().byId(c.ref.deploymentId).has_value(), !c.unenrolled);
        EXPECT_EQ(h.server.count(unenrollPath), c.unenrolled ? 1 : 0);
    }
    EXPECT_EQ(h.services->accounts().accounts().size(), 1);   // d2's cache went with it
}

// One request is refused by the server, the other can't be signed at all. Either way the sheet
// closes and the account stays in the model, so the second case can use the same screen as the
// first.
TEST_F(AccountDetailsScreenTest, RemovalFailuresAreShownAtTheBottomAndTheScreenStays)
{
    start();
    open(annRef);
    const struct {
        const char *name;
        // Run inside the loop, so each failure is set up just before its own case. Nothing here
        // takes the key failure out again, so it has to come last.
        std::function<void()> arrange;
        QString message;
    } cases[] = {
        {"server", [&] { h.server.answerOnce(removePath, ServerAnswer::json(500, {{"error", "Locked by policy"}})); },
         QStringLiteral("Locked by policy")},
        {"device key", [&] {
             h.keyHost.aliasFailures.insert(deviceKeyAlias(QStringLiteral("d1"), DeviceKeyKind::api),
                                            engine::MethodError{QStringLiteral("sign_failed"), QStringLiteral("no signature"), {}});
         },
         // Plain words, not the key failure's own text.
         QStringLiteral("This computer's key couldn't sign the request. Try again in a moment.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        openSheet<DeleteSheet>(QStringLiteral("Remove account"));
        QTest::mouseClick(button(QStringLiteral("Remove account")), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
        EXPECT_EQ(snack(), c.message);
        EXPECT_EQ(h.navigator->routes().size(), 2);
        EXPECT_FALSE(screen->showsRemoved());
        EXPECT_TRUE(h.services->accounts().byRef(annRef));
        // Without this the next case's wait would end at once on the message left from this one.
        SnackBar::hide(&h.window);
    }
}

TEST_F(AccountDetailsScreenTest, AnAccountARefreshDropsShowsAccountRemoved)
{
    start();
    open(annOpsRef);
    // The fake server files its accounts under the api key id, so that is looked up from the
    // deployment id first. Its handler reads the map on each request, and the refresh below gets
    // the list without `annOps`.
    servers[*h.services->registry().byId(QStringLiteral("d1"))->apiKeyId].accounts = {ann};

    test::runTask(h.services->accounts().refresh());

    EXPECT_TRUE(screen->showsRemoved());
    EXPECT_TRUE(shown(QStringLiteral("Account removed")));
    h.shoot(QStringLiteral("account-details-removed"));
}

// The removal and the unenroll are two requests, and here the first succeeds and the second fails.
// The account is gone, so the screen shows it as removed despite the error, while d2 stays in the
// registry.
TEST_F(AccountDetailsScreenTest, AFailedUnenrollAfterTheRemovalShowsItsTextAndAccountRemoved)
{
    h.server.answer(removePath, ServerAnswer::json(200, Json::object()));
    h.server.answer(unenrollPath, ServerAnswer::json(500, {{"error", "Unenroll is paused"}}));
    start();
    open(globexRef);

    openSheet<DeleteSheet>(QStringLiteral("Remove account"));
    QTest::mouseClick(button(QStringLiteral("Remove device")), Qt::LeftButton);

    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), QStringLiteral("Unenroll is paused"));
    EXPECT_EQ(h.navigator->routes().size(), 2);
    EXPECT_TRUE(screen->showsRemoved());
    EXPECT_TRUE(h.services->registry().byId(QStringLiteral("d2")).has_value());
}

// Holds back the answer to keep the removal in progress while a second one is tried. Once
// released, the flow goes on to the unenroll and back home, with one request to each path.
TEST_F(AccountDetailsScreenTest, RemovingRunsOnceWhileTheServerCallIsOut)
{
    ServerAnswer held = ServerAnswer::json(200, Json::object());
    held.held = true;
    h.server.answer(removePath, held);
    h.server.answer(unenrollPath, ServerAnswer::json(200, Json::object()));
    start();
    open(globexRef);

    openSheet<DeleteSheet>(QStringLiteral("Remove account"));
    QTest::mouseClick(button(QStringLiteral("Remove device")), Qt::LeftButton);
    // One held answer means the request has reached the server, so the busy row and its spinner
    // below belong to the running call.
    ASSERT_TRUE(waitUntil([&] { return h.server.heldCount() == 1; }));
    EXPECT_TRUE(screen->removeRow()->isBusy());
    EXPECT_TRUE(screen->removeRow()->findChild<Spinner *>()->isVisibleTo(screen));
    h.shoot(QStringLiteral("account-details-removing"));

    // Neither a click nor the keyboard opens the sheet again while the removal is out.
    QTest::mouseClick(action(QStringLiteral("Remove account")), Qt::LeftButton);
    QTest::keyClick(action(QStringLiteral("Remove account")), Qt::Key_Space);
    QCoreApplication::processEvents();
    EXPECT_EQ(h.navigator->routes().size(), 2);

    h.server.release();
    ASSERT_TRUE(waitUntil([&] { return h.navigator->routes().size() == 1; }));
    EXPECT_EQ(h.server.count(removePath), 1);
    EXPECT_EQ(h.server.count(unenrollPath), 1);
    EXPECT_FALSE(h.services->registry().byId(QStringLiteral("d2")).has_value());
}
