/*
 * Drives the devices screen: what it shows for a given device list, and what signing out devices,
 * setting up the key and pulling to refresh do. serve() stores a deployment and files its list
 * answer in `lists`; start() then starts the app with one handler that serves those answers, and
 * open() pushes the screen above a home widget and waits for cards or an error. After an action,
 * idle() tells when the work has ended and snack() what the user was told. Route counts work as 1
 * for home, 2 for the screen and 3 for an alert above it.
 */
#include "accounts_fixture.h"

#include "screens/accounts/device_card.h"
#include "screens/accounts/devices_screen.h"
#include "screens/accounts/pull_to_refresh.h"
#include "widgets/icon_view.h"
#include "widgets/info_banner.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"

#include <QScrollArea>
#include <QWheelEvent>

using namespace quillmar;
using quillmar::test::ServerAnswer;
using quillmar::test::waitUntil;

namespace {

const QString listPath = QStringLiteral("/api/v1/device/siblings/list");
const QString revokePath = QStringLiteral("/api/v1/device/siblings/revoke");
const QString revokeOthersPath = QStringLiteral("/api/v1/device/siblings/revokeOthers");

Json device(qint64 id, const char *name, Json extra = Json::object())
{
    Json entry = {{"deviceId", id}, {"deviceName", name}};
    entry.update(extra);
    return entry;
}

const Json thisComputer = device(1, "Office PC", {{"isSelf", true}, {"platform", "windows"}, {"osVersion", "10.0.22631"}});
const Json iphone = device(2, "Ann's iPhone", {{"platform", "ios"}, {"osVersion", "17.2"}});
const Json pixel = device(3, "Pixel", {{"platform", "android"}});

struct DevicesScreenTest : test::AccountsFixture {
    // Each deployment's server lists the devices given here.
    void serve(const Stored &stored, const QList<Json> &devices, qint64 maxDevices = 10)
    {
        const Deployment deployment = store(stored);
        Json list = Json::array();
        for (const Json &entry : devices)
            list.push_back(entry);
        // Filed under the api key id because a request carries that in its header, and the handler
        // in start() has nothing else to tell the deployments apart by.
        lists[*deployment.apiKeyId] = ServerAnswer::json(200, {{"devices", list}, {"maxDevices", maxDevices}});
    }

    void start()
    {
        // The lookup runs on each request, so a test can replace an entry in `lists` later and the
        // next load gets the new answer. A key without an entry gets a 500, not an empty list.
        h.server.handle(listPath, [this](const test::ReceivedRequest &request) {
            return lists.value(QString::fromLatin1(request.header("X-Quillmar-Device-Key").value_or("")),
                               ServerAnswer::json(500, {{"error", "unknown device"}}));
        });
        h.start();
        h.show(std::make_unique<QWidget>());   // the settings screen below
    }

    // Returns once a card or an error shows, so the content can be checked straight away. It uses
    // EXPECT because ASSERT needs a function that returns void. A test that needs another context,
    // or whose screen closes itself, pushes the screen on its own instead.
    DevicesScreen *open(const QString &deploymentId = QStringLiteral("d1"))
    {
        screen = h.show(std::make_unique<DevicesScreen>(*h.context, deploymentId));
        EXPECT_TRUE(waitUntil([&] { return !cards().isEmpty() || errorShown(); }));
        return screen;
    }

    // The usual case: deployment d1 of organisation 5 with a Windows Hello key.
    DevicesScreen *openWith(const QList<Json> &devices)
    {
        // The order is fixed: the deployment has to be stored before the app starts, and the list
        // handler installed before the screen asks for its devices.
        serve(hello, devices);
        start();
        return open();
    }

    QList<DeviceCard *> cards() const
    {
        QList<DeviceCard *> shown;
        for (DeviceCard *card : screen->findChildren<DeviceCard *>()) {
            if (card->isVisibleTo(screen))
                shown.append(card);
        }
        return shown;
    }

    // Titles are compared whole, and this computer's ends in " (this computer)". Null means that
    // no such card is visible, which callers may test for.
    DeviceCard *card(const QString &title) const
    {
        for (DeviceCard *candidate : cards()) {
            if (candidate->title() == title)
                return candidate;
        }
        return nullptr;
    }

    bool errorShown() const { return banner(AppIcon::error) != nullptr; }

    InfoBanner *banner(AppIcon icon) const
    {
        for (InfoBanner *candidate : screen->findChildren<InfoBanner *>()) {
            if (candidate->isVisibleTo(screen) && candidate->icon() == icon)
                return candidate;
        }
        return nullptr;
    }

    // Knows the introduction by its two wordings: "Phones that can approve your sign-ins at Acme."
    // while there is no list, and "2 of 10 phones on your account at Acme." with one. A wording
    // that fits neither gives an empty string.
    QString intro() const
    {
        for (StyledText *text : screen->findChildren<StyledText *>()) {
            if (text->text().startsWith(QLatin1String("Phones")) || text->text().contains(QLatin1String(" phones on")))
                return text->text();
        }
        return {};
    }

    // Taps the device's "Sign out" and answers the confirmation.
    void signOut(const QString &title, bool confirm = true)
    {
        QTest::mouseClick(card(title)->signOutButton(), Qt::LeftButton);
        answerAlert(confirm);
    }

    void answerAlert(bool confirm)
    {
        // The alert is the third route. button() searches the current route, so without this wait
        // it would look at the devices screen and not at the alert.
        ASSERT_TRUE(waitUntil([&] { return h.navigator->routes().size() == 3; }));
        QTest::mouseClick(button(confirm ? QStringLiteral("Sign out") : QStringLiteral("Cancel")), Qt::LeftButton);
    }

    qsizetype visibleSpinners() const
    {
        const auto spinners = screen->findChildren<Spinner *>();
        return std::count_if(spinners.begin(), spinners.end(), [&](Spinner *s) { return s->isVisibleTo(screen); });
    }

    // working() names the action in progress, such as "bio" while the key is set up, and is empty
    // otherwise. That includes the time before an action begins, so idle() alone doesn't show that
    // one took place.
    bool idle() const { return !screen->working().has_value(); }

    // The usual deployment, stored with a key. It is separate from h.hello, the fake that plays
    // Windows Hello itself and records prompts.
    const Stored hello{.id = QStringLiteral("d1"), .orgIds = {5}, .windowsHelloKey = true};
    QHash<QString, ServerAnswer> lists;
    DevicesScreen *screen = nullptr;
};

} // namespace

TEST_F(DevicesScreenTest, ThisComputerAndOnePhoneShowTwoCardsWithOneSignOutAndNoAllLink)
{
    openWith({thisComputer, iphone});

    ASSERT_EQ(cards().size(), 2);
    EXPECT_EQ(intro(), QStringLiteral("2 of 10 phones on your account at Acme."));
    DeviceCard *self = card(QStringLiteral("Office PC (this computer)"));
    DeviceCard *phone = card(QStringLiteral("Ann's iPhone"));
    ASSERT_TRUE(self && phone);
    EXPECT_FALSE(self->signOutButton()->isVisibleTo(screen));
    EXPECT_TRUE(phone->signOutButton()->isVisibleTo(screen));
    EXPECT_TRUE(phone->signOutButton()->hasAction());
    EXPECT_TRUE(labelled<TextLink>(QStringLiteral("Sign out of all other phones")).isEmpty());
    EXPECT_EQ(banner(AppIcon::fingerprint), nullptr);

    // This computer is a Windows computer, not an Android phone.
    EXPECT_EQ(self->kindIcon()->icon(), AppIcon::computer);
    EXPECT_EQ(self->subtitleText(), QStringLiteral("Windows 10.0.22631"));
    EXPECT_EQ(phone->kindIcon()->icon(), AppIcon::phoneIphone);
    EXPECT_EQ(phone->subtitleText(), QStringLiteral("iOS 17.2"));
    h.shoot(QStringLiteral("devices"));
}

// The two rules are independent: the link needs at least two other devices, with or without a key,
// while the banner needs at least one other device and no key. So "one other, no key" has the
// banner without the link, and "two others, key" the link without the banner.
TEST_F(DevicesScreenTest, TheAllLinkNeedsTwoOthersAndTheSetUpBannerOnlyShowsWithOthersAndNoKey)
{
    const struct {
        const char *name;
        QList<Json> devices;
        bool windowsHelloKey;
        bool link;
        bool banner;
    } cases[] = {
        {"alone, no key", {thisComputer}, false, false, false},
        {"one other, no key", {thisComputer, iphone}, false, false, true},
        {"two others, key", {thisComputer, iphone, pixel}, true, true, false},
        {"two others, no key", {thisComputer, iphone, pixel}, false, true, true},
    };
    int n = 0;
    // Stores d1 to d4 before the single start(). The counter goes back to 0 afterwards, so that
    // the second loop pairs each case with the same id.
    for (const auto &c : cases)
        serve({.id = QStringLiteral("d%1").arg(++n), .orgIds = {5}, .windowsHelloKey = c.windowsHelloKey}, c.devices);
    start();
    n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        open(QStringLiteral("d%1").arg(++n));

        const auto links = labelled<TextLink>(QStringLiteral("Sign out of all other phones"));
        EXPECT_EQ(links.size(), c.link ? 1 : 0);
        EXPECT_EQ(banner(AppIcon::fingerprint) != nullptr, c.banner);
        EXPECT_EQ(button(QStringLiteral("Set up Windows Hello")) != nullptr, c.banner);
        // The first case lists no phone, so it has no button to check. In the others the button's
        // action depends on the key alone.
        if (DeviceCard *phone = card(QStringLiteral("Ann's iPhone"))) {
            EXPECT_EQ(phone->signOutButton()->hasAction(), c.windowsHelloKey);
        }
        h.navigator->pop();
    }
}

// Covers a list the server refuses and one that can't be requested. Neither brings devices to
// count, so the introduction keeps its wording without numbers.
TEST_F(DevicesScreenTest, ListFailuresShowTheirTextInPlaceOfTheList)
{
    // These empty lists don't reach the screen: d1's is replaced below, and d2's request fails
    // before it is sent.
    serve({.id = QStringLiteral("d1"), .orgIds = {5}}, {});
    serve({.id = QStringLiteral("d2"), .orgIds = {5}}, {});
    start();
    const QString d1Key = *h.services->registry().byId(QStringLiteral("d1"))->apiKeyId;
    lists[d1Key] = ServerAnswer::json(404, {{"error", "not_found"}});
    // The signed request cannot be made: its key fails on the host.
    h.keyHost.aliasFailures.insert(deviceKeyAlias(QStringLiteral("d2"), DeviceKeyKind::api),
                                   engine::MethodError{QStringLiteral("sign_failed"), QStringLiteral("no signature"), {}});

    const struct {
        const char *id;
        QString text;
    } cases[] = {
        {"d1", QStringLiteral("This server does not support managing devices yet.")},
        // Plain words, not the key failure's own text.
        {"d2", QStringLiteral("This computer's key couldn't sign the request for the list. Scroll up at the top to "
                              "try again.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        open(QString::fromLatin1(c.id));
        ASSERT_TRUE(errorShown());
        EXPECT_EQ(banner(AppIcon::error)->text(), c.text);
        EXPECT_EQ(visibleSpinners(), 0);
        EXPECT_EQ(intro(), QStringLiteral("Phones that can approve your sign-ins at Acme."));
        h.navigator->pop();
    }
}

// A subtitle has up to three parts joined by " · ", and a part whose data is missing drops out, so
// a device with no extra fields has an empty one. The enrolment counts where no last use is known.
TEST_F(DevicesScreenTest, SubtitlesJoinTheSystemTheLastUseOrEnrolmentAndMutedNotifications)
{
    const QDateTime now = h.clock.now();
    // Times count back from the harness's clock, which keeps the ages exact; a negative argument
    // gives a time in the future.
    const auto at = [&](qint64 secondsAgo) { return now.addSecs(-secondsAgo).toString(Qt::ISODate).toStdString(); };
    // Ages are cut, not rounded: 90 minutes is "1h", 3599 seconds "59m", 2 days and an hour "2d".
    // That last case also has an enrolment date, and the last use wins. With a version given,
    // platform "linux" and a missing platform both read as Android.
    const struct {
        Json extra;
        const char *subtitle;
    } cases[] = {
        {Json::object(), ""},
        {{{"lastUsedAt", at(30)}}, "last used just now"},
        {{{"lastUsedAt", at(90 * 60)}}, "last used 1h ago"},
        {{{"lastUsedAt", at(59 * 60 + 59)}}, "last used 59m ago"},
        {{{"lastUsedAt", at(-120)}}, "last used just now"},   // a clock ahead of ours
        {{{"lastUsedAt", at(2 * 86400 + 3600)}, {"enrolledAt", at(9 * 86400)}}, "last used 2d ago"},
        {{{"enrolledAt", at(9 * 86400)}}, "added 9d ago"},
        {{{"platform", "linux"}, {"osVersion", "6.1"}, {"pushEnabled", false}}, "Android 6.1 · notifications off"},
        {{{"osVersion", "14"}, {"enrolledAt", at(300)}, {"pushEnabled", false}}, "Android 14 · added 5m ago · notifications off"},
        // A computer names its own system; no "Windows" goes before a name that says otherwise.
        {{{"platform", "windows"}, {"osVersion", "Windows 11 Pro 23H2 (22631)"}}, "Windows 11 Pro 23H2 (22631)"},
        {{{"platform", "windows"}, {"osVersion", "Debian GNU/Linux 12 (6.1.0)"}}, "Debian GNU/Linux 12 (6.1.0)"},
    };
    QList<Json> devices;
    // size() is read before the append, so case n, counted from 0, becomes "Phone n" with id 100 +
    // n. The loop below finds its card by that name.
    for (const auto &c : cases)
        devices.append(device(100 + devices.size(), QStringLiteral("Phone %1").arg(devices.size()).toUtf8().constData(), c.extra));
    openWith(devices);

    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].subtitle);
        DeviceCard *shown = card(QStringLiteral("Phone %1").arg(i));
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->subtitleText(), QString::fromUtf8(cases[i].subtitle));
    }
}

// A 404 ends like a success, message and reload included, since the device is gone either way.
// Three refusals have wording of their own, and the 500 shows the server's text. A case that fails
// leaves the list as it is, without a reload.
TEST_F(DevicesScreenTest, EachRevokeResultEndsInItsMessage)
{
    const struct {
        const char *name;
        ServerAnswer answer;
        const char *message;
        bool reloads;
    } cases[] = {
        {"done", ServerAnswer::json(200, Json::object()), "Ann's iPhone was signed out.", true},
        {"not found", ServerAnswer::json(404, {{"error", "not_found"}}), "Ann's iPhone was signed out.", true},
        {"this phone", ServerAnswer::json(400, {{"error", "is_this_device"}}),
         "To sign out this computer, remove the organization in Settings.", false},
        {"verification invalid", ServerAnswer::json(403, {{"error", "biometric_invalid"}}),
         "Windows Hello didn't verify. Try again.", false},
        {"verification required", ServerAnswer::json(403, {{"error", "biometric_required"}}),
         "Set up Windows Hello approval on this computer first.", false},
        {"server failure", ServerAnswer::json(500, {{"error", "database down"}}), "database down", false},
    };
    openWith({thisComputer, iphone});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        h.server.answerOnce(revokePath, c.answer);
        const int listed = h.server.count(listPath);
        signOut(QStringLiteral("Ann's iPhone"));
        ASSERT_TRUE(waitUntil([&] { return idle(); }));
        EXPECT_EQ(snack(), QString::fromUtf8(c.message));
        EXPECT_EQ(h.server.count(listPath) - listed, c.reloads ? 1 : 0);
        EXPECT_EQ(h.server.last(revokePath)->json()["deviceId"], 2);
        // The fake list still holds the phone after a successful revoke, so its card comes back
        // with the reload and can serve the next case.
        EXPECT_TRUE(card(QStringLiteral("Ann's iPhone"))->signOutButton()->hasAction());
    }
}

TEST_F(DevicesScreenTest, SigningOutAllOthersAsksFirstAndSaysSo)
{
    openWith({thisComputer, iphone, pixel});
    h.server.answer(revokeOthersPath, ServerAnswer::json(200, Json::object()));

    QTest::mouseClick(labelled<TextLink>(QStringLiteral("Sign out of all other phones")).first(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return h.navigator->routes().size() == 3; }));
    const auto titles = h.navigator->currentRoute()->page()->findChildren<StyledText *>();
    EXPECT_TRUE(std::any_of(titles.begin(), titles.end(),
                            [](StyledText *t) { return t->text() == QStringLiteral("Sign out of your other phones?"); }));
    // Cancelling sends nothing.
    answerAlert(false);
    ASSERT_TRUE(waitUntil([&] { return h.navigator->routes().size() == 2; }));
    EXPECT_EQ(h.server.count(revokeOthersPath), 0);

    QTest::mouseClick(labelled<TextLink>(QStringLiteral("Sign out of all other phones")).first(), Qt::LeftButton);
    answerAlert(true);
    // idle() also holds before the work starts, so the wait asks for the message as well.
    ASSERT_TRUE(waitUntil([&] { return idle() && !snack().isEmpty(); }));
    EXPECT_EQ(snack(), QStringLiteral("Your other phones were signed out."));
    EXPECT_EQ(h.server.count(revokeOthersPath), 1);
    // The text that came with the Windows Hello prompt. value(0) gives an empty string when there
    // was no prompt, so the check then fails without reading past the end of the list.
    EXPECT_EQ(h.hello.prompts.value(0), QStringLiteral("Sign out your other phones"));
}

// The alert is confirmed, but signing with the Windows Hello key fails. The signature comes before
// the request, so no revoke reaches the server, and the button has its action again for another
// try.
TEST_F(DevicesScreenTest, ACancelledVerificationIsSilentAndOtherKeyFailuresAskToTryAgain)
{
    const struct {
        const char *name;
        platform::HelloErrorKind kind;
        const char *message;
    } cases[] = {
        {"cancelled", platform::HelloErrorKind::userCancelled, ""},
        {"not enrolled", platform::HelloErrorKind::notEnrolled, "Couldn't confirm it's you. Try again."},
    };
    openWith({thisComputer, iphone});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SnackBar::hide(&h.window);
        h.hello.signError = platform::HelloError{c.kind, QStringLiteral("no")};
        signOut(QStringLiteral("Ann's iPhone"));
        ASSERT_TRUE(waitUntil([&] { return idle(); }));
        EXPECT_EQ(snack(), QString::fromUtf8(c.message));
        EXPECT_EQ(h.server.count(revokePath), 0);
        EXPECT_TRUE(card(QStringLiteral("Ann's iPhone"))->signOutButton()->hasAction());
    }
}

// Starts without a key, lets its creation fail in three ways and then succeed. After each failure
// the banner is still there, so the next round can click its button again.
TEST_F(DevicesScreenTest, SettingUpTheKeyActivatesTheSignOutControls)
{
    serve({.id = QStringLiteral("d1"), .orgIds = {5}}, {thisComputer, iphone, pixel});
    h.server.answer(QStringLiteral("/api/v1/device/key/biometric"), ServerAnswer::json(200, Json::object()));
    start();
    open();
    ASSERT_FALSE(card(QStringLiteral("Pixel"))->signOutButton()->hasAction());

    const struct {
        const char *name;
        platform::HelloErrorKind kind;
        const char *said;
    } failures[] = {
        {"cancelled", platform::HelloErrorKind::userCancelled, ""},
        {"no Windows Hello", platform::HelloErrorKind::notEnrolled, "Windows Hello isn't set up on this computer."},
        {"other", platform::HelloErrorKind::other, "Couldn't create the key. Check that Windows Hello is set up."},
    };
    for (const auto &c : failures) {
        SCOPED_TRACE(c.name);
        SnackBar::hide(&h.window);
        h.hello.createError = platform::HelloError{c.kind, QStringLiteral("no")};
        QTest::mouseClick(button(QStringLiteral("Set up Windows Hello")), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return idle(); }));
        EXPECT_EQ(snack(), QString::fromUtf8(c.said));
        ASSERT_NE(banner(AppIcon::fingerprint), nullptr);
        EXPECT_EQ(banner(AppIcon::fingerprint)->text(),
                  QStringLiteral("To sign out another device, this computer needs Windows Hello approval set up."));
    }

    // The error stays set until it is cleared, so the same button now leads to success.
    h.hello.createError.reset();
    QTest::mouseClick(button(QStringLiteral("Set up Windows Hello")), Qt::LeftButton);
    // Read right after the click, before the wait below lets the work finish.
    EXPECT_EQ(screen->working(), QStringLiteral("bio"));
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_EQ(banner(AppIcon::fingerprint), nullptr);
    EXPECT_TRUE(card(QStringLiteral("Pixel"))->signOutButton()->hasAction());
    EXPECT_TRUE(labelled<TextLink>(QStringLiteral("Sign out of all other phones")).first()->hasAction());
}

TEST_F(DevicesScreenTest, AComputerTheServerSignedOutLeavesTheScreenAfterTheModelHandledIt)
{
    serve(hello, {thisComputer});
    start();
    // Replaced after start(), so the app starts with d1 still enrolled and the 401 turns up when
    // the screen loads its list.
    lists[*h.services->registry().byId(QStringLiteral("d1"))->apiKeyId] =
        ServerAnswer::json(401, {{"error", "device_revoked"}});
    // Pushed without open(), which would wait for a card or an error on a screen that is about to
    // close.
    h.show(std::make_unique<DevicesScreen>(*h.context, QStringLiteral("d1")));

    // One route left means that the screen has closed itself. The notice and the registry are read
    // with no further wait, so the sign-out has to be dealt with before the screen goes.
    ASSERT_TRUE(waitUntil([&] { return h.navigator->routes().size() == 1; }));
    EXPECT_EQ(h.services->accounts().signedOutNotices(), QList<QString>({QStringLiteral("Acme")}));
    EXPECT_FALSE(h.services->registry().byId(QStringLiteral("d1")));
}

TEST_F(DevicesScreenTest, ScrollingUpPastTheTopReloadsWithTheIndicatorShownUntilDone)
{
    openWith({thisComputer, iphone});
    const int listed = h.server.count(listPath);
    // A third device and a lower limit let the reload be told from the old content: "2 of 10"
    // becomes "3 of 5".
    lists[*h.services->registry().byId(QStringLiteral("d1"))->apiKeyId] =
        ServerAnswer::json(200, {{"devices", {thisComputer, iphone, pixel}}, {"maxDevices", 5}});
    QWidget *viewport = screen->findChild<QScrollArea *>()->viewport();
    // A positive delta scrolls up, and 120 is one notch of an ordinary wheel. The event goes to
    // the viewport, where a scroll area gets its wheel input, and sendEvent() returns after
    // delivery, so the state can be read at once.
    const auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(100, 100), viewport->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &event);
    };

    // Upward movement adds up to a full notch: 60 does nothing yet, and 60 + 60 = 120 starts the
    // refresh. The -120 isn't set against it, or the sum would be 0 and nothing would start.
    wheel(-120);   // down: not a pull
    wheel(60);     // half a notch
    EXPECT_FALSE(screen->pullToRefresh().isRefreshing());
    wheel(60);
    EXPECT_TRUE(screen->pullToRefresh().isRefreshing());
    EXPECT_EQ(visibleSpinners(), 1);
    ASSERT_TRUE(waitUntil([&] { return !screen->pullToRefresh().isRefreshing(); }));
    EXPECT_EQ(h.server.count(listPath) - listed, 1);
    EXPECT_EQ(cards().size(), 3);
    EXPECT_EQ(intro(), QStringLiteral("3 of 5 phones on your account at Acme."));
    EXPECT_EQ(visibleSpinners(), 0);
}

// Without a key the link still shows, and a click explains at once what is missing, with no alert.
// What it says depends on whether this computer has Windows Hello to set up at all.
TEST_F(DevicesScreenTest, WithoutTheKeyTheAllLinkSaysWhatIsMissing)
{
    serve({.id = QStringLiteral("d1"), .orgIds = {5}}, {thisComputer, iphone, pixel});
    start();
    // A computer without Windows Hello, beside the harness's own, which has it.
    test::FakeUserVerification none;
    none.probeOutcome = false;
    AppState withoutHello(h.storage, h.prefs, none, h.clock);
    // The state learns the probe's outcome some time after it is built. The wording checked below
    // depends on it, so the test waits until it has settled.
    ASSERT_TRUE(waitUntil([&] { return withoutHello.biometricKind() == BiometricKind::none; }));
    QWidget host;
    ScreenContext noHello(*h.services, withoutHello, ScreenPlatform{h.clipboard, h.launcher, {}, h.timers}, host);

    const struct {
        const char *name;
        ScreenContext *context;
        const char *said;
    } cases[] = {
        {"with Windows Hello", h.context, "Set up Windows Hello approval on this computer first."},
        {"without Windows Hello", &noHello, "Windows Hello isn't set up on this computer."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SnackBar::hide(&h.window);
        screen = h.show(std::make_unique<DevicesScreen>(*c.context, QStringLiteral("d1")));
        ASSERT_TRUE(waitUntil([&] { return cards().size() == 3; }));
        const auto links = labelled<TextLink>(QStringLiteral("Sign out of all other phones"));
        ASSERT_EQ(links.size(), 1);
        QTest::mouseClick(links.first(), Qt::LeftButton);
        EXPECT_EQ(snack(), QString::fromUtf8(c.said));
        EXPECT_EQ(h.navigator->routes().size(), 2);   // nothing asked, nothing sent
        EXPECT_EQ(h.server.count(revokeOthersPath), 0);
        h.navigator->pop();
    }
}

// Neither case can make a request: "gone" was not stored at all, and d1 has no organisation to ask
// for. The screen has to end in an error with no spinner, as no answer will come to end a loading
// state.
TEST_F(DevicesScreenTest, WithNothingToListTheScreenSaysWhyInsteadOfLoading)
{
    serve({.id = QStringLiteral("d1"), .orgIds = {}}, {thisComputer});
    start();
    const struct {
        const char *id;
        const char *said;
    } cases[] = {
        {"gone", "This organization is no longer on this computer."},
        {"d1", "This computer is enrolled with no organization on this server. Remove it in Settings and enroll again."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        screen = h.show(std::make_unique<DevicesScreen>(*h.context, QString::fromUtf8(c.id)));
        ASSERT_TRUE(waitUntil([&] { return errorShown(); }));
        EXPECT_EQ(banner(AppIcon::error)->text(), QString::fromUtf8(c.said));
        EXPECT_EQ(visibleSpinners(), 0);
        h.navigator->pop();
    }
    EXPECT_EQ(h.server.count(listPath), 0);
}
