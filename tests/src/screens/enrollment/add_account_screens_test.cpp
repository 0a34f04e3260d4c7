/*
 * Walks the ways to add an account: the page of tiles, and the paste and activation-code forms,
 * which both lead to the invite screen. Invites are built here as encoded JSON and reach the app
 * as bare text, inside a link, or as the fake server's reply to a redeemed code. Tests that talk
 * to that server call start() first and queue its answer before pressing Continue, while the
 * checks of parsing and of the form's state do without it. On success the invite screen takes the
 * form's place in the navigator, and on failure the form stays and says why.
 */
#include "enrollment_screens_fixture.h"

#include "enrollment/server_address.h"
#include "screens/enrollment/activation_code_screen.h"
#include "screens/enrollment/address_fields.h"
#include "screens/enrollment/add_account_screen.h"
#include "screens/enrollment/invite_screen.h"
#include "screens/enrollment/method_tile.h"
#include "screens/enrollment/org_sign_in_screen.h"
#include "screens/enrollment/paste_invite_screen.h"
#include "widgets/back_link.h"
#include "widgets/detail_row.h"
#include "widgets/q_card.h"

#include <QDateTime>

namespace quillmar {
namespace {

using test::click;
using test::runTask;
using test::ServerAnswer;
using test::waitUntil;
using Json = nlohmann::ordered_json;

// The fake server queues answers and counts requests under this path, so it has to match the one
// the app calls.
const QString redeemPath = QStringLiteral("/api/v1/device/redeemCode");

// Encodes the JSON as URL-safe base64 without padding, so the result can stand in a link's query
// without escaping. The same text is also pasted bare, with no link around it.
QString compactInvite(Json payload)
{
    return QString::fromLatin1(QByteArray::fromStdString(payload.dump())
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

class AddAccountScreensTest : public test::EnrollmentScreensTest {
protected:
    // Leaves out rows that exist but are hidden. The callers compare the whole list, so both an
    // extra row and a changed order fail the test.
    QList<std::pair<QString, QString>> previewRows() const
    {
        QList<std::pair<QString, QString>> rows;
        for (DetailRow *row : top()->findChildren<DetailRow *>()) {
            if (row->isVisible())
                rows.append({row->label(), row->value()});
        }
        return rows;
    }
};

TEST_F(AddAccountScreensTest, EachWayToAddAnAccountOpensItsScreen)
{
    harness.show(std::make_unique<AddAccountScreen>(*harness.context));
    EXPECT_TRUE(shows(QStringLiteral("Add an account")));
    EXPECT_EQ(banners(), QStringList{"You can add as many organizations as you need — each stays isolated with its own "
                                     "keys."});
    shoot(QStringLiteral("add-account"));

    const struct {
        const char *tile;
        // A function per case, because qobject_cast needs the screen's type at compile time and
        // each tile opens a different one.
        std::function<bool(QWidget *)> opened;
    } cases[] = {
        {"Sign in to your organization", [](QWidget *w) { return qobject_cast<OrgSignInScreen *>(w) != nullptr; }},
        {"Enter activation code", [](QWidget *w) { return qobject_cast<ActivationCodeScreen *>(w) != nullptr; }},
        {"Paste an invite link", [](QWidget *w) { return qobject_cast<PasteInviteScreen *>(w) != nullptr; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tile);
        QCard *tile = nullptr;
        // Tiles are found by their accessible name, which ties this test to what a screen reader
        // announces.
        for (QCard *card : top()->findChildren<QCard *>()) {
            if (card->accessibleName() == QLatin1String(c.tile))
                tile = card;
        }
        click(tile);
        EXPECT_TRUE(c.opened(top()));
        // Goes back to the tiles before the next round, which searches the top page again. The
        // check below stops the test if another page is on top.
        harness.navigator->pop();
        QCoreApplication::processEvents();
        ASSERT_NE(topAs<AddAccountScreen>(), nullptr);
    }
    click(control<BackLink>(QStringLiteral("Accounts")));
    // The back link leads to whatever lies under the page, here the fixture's start page.
    EXPECT_EQ(top(), startPage);
}

TEST_F(AddAccountScreensTest, APastedLinkIsTrimmedPreviewedAndOpenedInPlaceOfThePasteScreen)
{
    start();
    const QString link = QStringLiteral("quillmar://enroll?v=2&d=")
        + compactInvite({{"tk", "tok-paste"}, {"o", 7}, {"b", harness.server.baseUrl().toStdString()},
                         {"n", "Acme"}, {"e", "ann@example.com"}});
    // The blanks and the line break stand for a careless copy; the field must end up with the bare
    // link.
    harness.clipboard.content = QStringLiteral("  ") + link + QStringLiteral(" \n");
    harness.show(std::make_unique<PasteInviteScreen>(*harness.context));
    EXPECT_FALSE(shows(QStringLiteral("Valid invite link")));
    // With an empty field Continue has no action at all, unlike with an unusable text, where it
    // can be pressed and explains the problem.
    EXPECT_FALSE(button(QStringLiteral("Continue"))->hasAction());

    click(control<TextLink>(QStringLiteral("Paste from clipboard")));
    EXPECT_EQ(field(QStringLiteral("Invite link"))->text(), link);
    EXPECT_TRUE(shows(QStringLiteral("Valid invite link")));
    // The server row shows only the host of the base URL that went into the invite.
    const QList<std::pair<QString, QString>> rows = {
        {"Organization", "Acme"}, {"User", "ann@example.com"}, {"Server", "127.0.0.1"}};
    EXPECT_EQ(previewRows(), rows);
    shoot(QStringLiteral("paste-invite-preview"));

    // Makes the token known before Continue, so the server can answer for it as soon as the invite
    // screen opens.
    endpoints.addInvite(QStringLiteral("tok-paste"), {.orgId = 7});
    press(QStringLiteral("Continue"));
    // The start page and the invite screen: the paste screen was replaced, not covered, so going
    // back does not return to it.
    ASSERT_EQ(harness.navigator->routes().size(), 2);
    auto *invite = topAs<InviteScreen>();
    ASSERT_NE(invite, nullptr);
    EXPECT_EQ(invite->invite().token, "tok-paste");
}

TEST_F(AddAccountScreensTest, AnOlderLinkNamesNoServerAndTheFirstDeploymentIsUsed)
{
    harness.show(std::make_unique<PasteInviteScreen>(*harness.context));
    // This form carries a token and an organization id but no server. The preview is then a single
    // row that says where the server comes from, with no blank rows for the organization or the
    // user.
    type(field(QStringLiteral("Invite link")), QStringLiteral("quillmar://ad-enroll?token=abc&orgId=42"));
    const QList<std::pair<QString, QString>> rows = {{"Server", "from your existing enrollment"}};
    EXPECT_EQ(previewRows(), rows);
}

TEST_F(AddAccountScreensTest, EachUnusableLinkIsExplainedUnderTheFieldOnlyAfterContinue)
{
    harness.show(std::make_unique<PasteInviteScreen>(*harness.context));
    // One minute before the harness clock's present, so the case does not depend on the real time.
    const qint64 past = harness.clock.now().toSecsSinceEpoch() - 60;
    // No two neighbouring cases share a message, so an error left over from the case before cannot
    // pass for the new one.
    const struct {
        QString text;
        const char *problem;
    } cases[] = {
        {QStringLiteral("hello there"), "That isn't a Quillmar enrollment link."},
        {QStringLiteral("quillmar://enroll?v=2"),
         "That looks like a Quillmar link, but it's incomplete. Copy the whole thing and try again."},
        {compactInvite({{"tk", "t"}, {"o", 7}, {"b", "https://auth.example.com"}, {"x", past}}),
         "This invite has expired. Ask your administrator for a new one."},
        {compactInvite({{"tk", "t"}, {"o", 7}, {"b", "http://auth.example.com"}}),
         "That link points at an insecure (http) server, so it was rejected."},
        // A member of the wrong type: the link is damaged, not something to stop at.
        {compactInvite({{"tk", "t"}, {"o", 7}, {"b", "https://auth.example.com"}, {"n", 5}}),
         "That looks like a Quillmar link, but it's incomplete. Copy the whole thing and try again."},
    };
    LabelledField *link = field(QStringLiteral("Invite link"));
    type(link, cases[0].text);
    // A bad text alone shows nothing yet, so nobody is told off while still typing.
    EXPECT_FALSE(link->isErrorShown());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        type(link, c.text);
        EXPECT_FALSE(shows(QStringLiteral("Valid invite link")));
        // press() also asserts that the button has an action, so this checks that Continue stays
        // usable with a text that cannot be opened.
        press(QStringLiteral("Continue"));
        EXPECT_EQ(link->error(), c.problem);
        EXPECT_TRUE(link->isErrorShown());
        EXPECT_NE(topAs<PasteInviteScreen>(), nullptr);
    }
    shoot(QStringLiteral("paste-invite-error"));

    // A paste starts over: the problem goes until the next attempt.
    harness.clipboard.content = QStringLiteral("something else");
    click(control<TextLink>(QStringLiteral("Paste from clipboard")));
    EXPECT_FALSE(link->isErrorShown());
}

// Needs no fixture, as the function is static. It drops blanks and punctuation and raises the
// letters, but does not judge the length: "h4tr-8wn" comes out with seven characters and
// "h4tr-8wnc9" with nine, neither padded nor cut. Refusing those is the form's part.
TEST(ActivationCode, NormalisesToEightLettersAndDigits)
{
    const struct {
        const char *typed;
        const char *code;
    } cases[] = {
        {"h4tr-8wnc", "H4TR8WNC"}, {"H4TR-8WNC", "H4TR8WNC"}, {"h4tr 8wnc", "H4TR8WNC"},
        {"H4TR8WNC", "H4TR8WNC"},  {" h4-tr_8w.nc ", "H4TR8WNC"}, {"h4tr-8wn", "H4TR8WN"},
        {"h4tr-8wnc9", "H4TR8WNC9"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(ActivationCodeScreen::normalizedCode(QString::fromLatin1(c.typed)), c.code);
    }
}

TEST_F(AddAccountScreensTest, TheActivationFormNeedsAServerAnAddressWithAtAndEightCharacters)
{
    harness.show(std::make_unique<ActivationCodeScreen>(*harness.context));
    // Each invalid row breaks one condition and keeps the rest good: seven characters, nine
    // characters, an address without @, a server of blanks only. A failure therefore points at one
    // rule.
    const struct {
        const char *server;
        const char *email;
        const char *code;
        bool valid;
    } cases[] = {
        {"login.example.com", "name@example.com", "h4tr-8wnc", true},
        {"login.example.com", "name@example.com", "H4TR 8WNC", true},
        {"login.example.com", "name@example.com", "h4tr8wnc", true},
        {"login.example.com", "name@example.com", "h4tr-8wn", false},
        {"login.example.com", "name@example.com", "h4tr-8wnc9", false},
        {"login.example.com", "name.example.com", "h4tr-8wnc", false},
        {"   ", "name@example.com", "h4tr-8wnc", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.server) + " " + c.email + " " + c.code);
        // All three fields are typed anew in each round, and type() clears them first, so no row
        // inherits a value from the one before.
        type(field(QStringLiteral("Server")), QString::fromLatin1(c.server));
        type(field(QStringLiteral("Email")), QString::fromLatin1(c.email));
        type(field(QStringLiteral("Activation code")), QString::fromLatin1(c.code));
        EXPECT_EQ(button(QStringLiteral("Continue"))->hasAction(), c.valid);
    }
}

TEST_F(AddAccountScreensTest, ACodeIsRedeemedForAnInviteAfterThePlainHttpQuestion)
{
    start();
    auto *screen = harness.show(std::make_unique<ActivationCodeScreen>(*harness.context));
    // The fake server's address is plain http, which is what brings up the question after
    // Continue.
    type(field(QStringLiteral("Server")), harness.server.baseUrl());
    type(field(QStringLiteral("Email")), QStringLiteral("ann@example.com"));
    type(field(QStringLiteral("Activation code")), QStringLiteral("h4tr-8wnc"));
    EXPECT_EQ(field(QStringLiteral("Activation code"))->text(), QStringLiteral("H4TR-8WNC"));   // capitals as typed
    shoot(QStringLiteral("activation-code"));

    // Declining is no failure: nothing is asked of the server and nothing is shown.
    press(QStringLiteral("Continue"));
    answerAlert(QStringLiteral("Cancel"));
    // Waits until the screen has dealt with the refusal; checked any earlier, a count of 0 would
    // prove nothing.
    ASSERT_TRUE(waitUntil([&] { return !screen->busy(); }));
    EXPECT_EQ(harness.server.count(redeemPath), 0);
    EXPECT_FALSE(screen->error());

    const QString link = QStringLiteral("quillmar://enroll?v=2&d=")
        + compactInvite({{"tk", "tok-code"}, {"o", 7}, {"b", harness.server.baseUrl().toStdString()}});
    // The reply is queued before Continue, because the request goes out once the question is
    // answered. It serves a single request.
    harness.server.answerOnce(redeemPath, ServerAnswer::json(200, {{"deepLink", link.toStdString()}}));
    endpoints.addInvite(QStringLiteral("tok-code"), {.orgId = 7});
    press(QStringLiteral("Continue"));
    // The question comes a second time because it was declined before; only agreement is
    // remembered.
    answerAlert(QStringLiteral("Continue"));
    ASSERT_TRUE(waitForTop<InviteScreen>());
    EXPECT_EQ(harness.navigator->routes().size(), 2);
    EXPECT_EQ(topAs<InviteScreen>()->invite().token, "tok-code");
    const Json sent = harness.server.last(redeemPath)->json();
    // The server gets the normalized code, although the field still shows H4TR-8WNC.
    EXPECT_EQ(sent["code"], "H4TR8WNC");
    EXPECT_EQ(sent["email"], "ann@example.com");
}

// The prefilled server used to be the host alone: its port was lost, and after the plain-http
// question the person got "Can't reach the server".
TEST_F(AddAccountScreensTest, ThePrefilledServerReachesTheEnrolledServer)
{
    const struct {
        const char *baseUrl;
        const char *typed;
    } cases[] = {
        {"https://login.example.com", "login.example.com"},
        {"https://login.example.com:8443/tenant", "login.example.com:8443/tenant"},
        {"http://127.0.0.1:44405", "http://127.0.0.1:44405"},
        {"http://10.1.2.3/quillmar", "http://10.1.2.3/quillmar"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.baseUrl);
        const QString typed = typedAddress(QString::fromLatin1(c.baseUrl));
        EXPECT_EQ(typed, c.typed);
        EXPECT_EQ(runTask(ServerAddress::resolve(typed)), c.baseUrl);   // the same server again
    }

    start();
    // Enrolls a first account, because the form takes its prefilled server from an existing
    // enrollment. enroll() needs the details that inspect() has fetched.
    const InspectedInvite first = runTask(harness.services->enrollment().inspect(invite(QStringLiteral("tok-first"))));
    runTask(harness.services->enrollment().enroll(first.details, first.invite));
    harness.show(std::make_unique<ActivationCodeScreen>(*harness.context));
    // Nothing has been typed here. The field holds the whole base URL, and the rest of the test
    // leaves it as it is.
    EXPECT_EQ(field(QStringLiteral("Server"))->text(), harness.server.baseUrl());

    const QString link = QStringLiteral("quillmar://enroll?v=2&d=")
        + compactInvite({{"tk", "tok-code"}, {"o", 7}, {"b", harness.server.baseUrl().toStdString()}});
    harness.server.answerOnce(redeemPath, ServerAnswer::json(200, {{"deepLink", link.toStdString()}}));
    type(field(QStringLiteral("Email")), QStringLiteral("ann@example.com"));
    type(field(QStringLiteral("Activation code")), QStringLiteral("h4tr-8wnc"));
    press(QStringLiteral("Continue"));
    answerAlert(QStringLiteral("Continue"));
    ASSERT_TRUE(waitForTop<InviteScreen>());
    // The one request shows that the prefilled address led to this very server, port included.
    EXPECT_EQ(harness.server.count(redeemPath), 1);
}

TEST_F(AddAccountScreensTest, EveryFailedRedemptionIsShownInTheBanner)
{
    start();
    auto *screen = harness.show(std::make_unique<ActivationCodeScreen>(*harness.context));
    // Email and code stay valid for all the cases; only the server field changes in the loop.
    type(field(QStringLiteral("Email")), QStringLiteral("ann@example.com"));
    type(field(QStringLiteral("Activation code")), QStringLiteral("H4TR-8WNC"));
    const struct {
        const char *name;
        QString server;
        // Without an answer the address is refused on this computer, so the number of requests
        // must not rise for that row.
        std::optional<ServerAnswer> answer;
        const char *error;
    } cases[] = {
        {"http to a public host", QStringLiteral("http://login.example.com"), std::nullopt,
         "Only an IP address or a server on your private network can use http://. Use https:// for this address."},
        {"no address", QStringLiteral("http://"), std::nullopt,
         "Enter the address you open Quillmar at, like login.example.com."},
        {"no deepLink", harness.server.baseUrl(), ServerAnswer::json(200, {{"ok", true}}),
         "The server sent no invite."},
        {"unreadable invite", harness.server.baseUrl(), ServerAnswer::json(200, {{"deepLink", "quillmar://other"}}),
         "The server sent an invite this app cannot read."},
        {"wrong code", harness.server.baseUrl(), ServerAnswer::json(401, {{"error", "invalid_code"}}),
         "That code did not match. Check the email address and the code."},
        {"too many", harness.server.baseUrl(), ServerAnswer::json(429, {{"error", "rate_limited"}}),
         "Too many attempts. Try again later."},
    };
    // The first two rows have no answer and leave this untouched. At "no deepLink" std::exchange
    // returns the old false and stores true, so the alert is answered there; the later rows get
    // true back and expect no alert.
    bool agreedToPlainHttp = false;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Counted anew for each row, since the total grows over the loop: the four rows with an
        // answer bring it from 0 to 4.
        const int asked = harness.server.count(redeemPath);
        if (c.answer)
            harness.server.answerOnce(redeemPath, *c.answer);
        type(field(QStringLiteral("Server")), c.server);
        press(QStringLiteral("Continue"));
        // Asked once for the fake server on this screen, not at every try.
        if (c.answer && !std::exchange(agreedToPlainHttp, true))
            answerAlert(QStringLiteral("Continue"));
        // Waits for both, as not being busy is also the state after a declined question, where no
        // error is set.
        ASSERT_TRUE(waitUntil([&] { return !screen->busy() && screen->error(); }));
        // Exactly one banner: a new error replaces the one from the row before instead of joining
        // it.
        EXPECT_EQ(banners(), QStringList{QString::fromUtf8(c.error)});
        EXPECT_EQ(harness.server.count(redeemPath), asked + (c.answer ? 1 : 0));
    }
    shoot(QStringLiteral("activation-code-error"));
}

} // namespace
} // namespace quillmar
