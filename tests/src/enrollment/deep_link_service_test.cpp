/*
 * Feeds deep links to a DeepLinkService and checks which of its three signals each one ends in, or
 * that it is dropped. A link comes in either as the start link, which start() reads, or through
 * links.send() afterwards. Sign-in callbacks go out as soon as the service has started and the
 * latest is also kept, while invites and errors are held until open(). The fixture writes the
 * three signals into one list of strings, so a single comparison covers content, order and count.
 */
#include "enrollment/deep_link_service.h"

#include "api/json_readers.h"

#include "support/fake_clock.h"
#include "support/fake_deep_links.h"

#include <QList>
#include <QStringList>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

// Base64url without padding leaves no '+', '/' or '=' in the text, so it can follow "?d=" without
// percent-encoding.
QString compactInvite(const Json &payload)
{
    return QString::fromLatin1(QByteArray::fromStdString(payload.dump())
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

const Json validInvite = {{"tk", "tok"}, {"o", 7}, {"b", "https://auth.example.com"}};

// Everything the service sends, in order, as one line per event.
class DeepLinkServiceTest : public ::testing::Test {
protected:
    DeepLinkServiceTest()
    {
        QObject::connect(&service, &DeepLinkService::invites, [this](const InvitePayload &invite) {
            events.append(QStringLiteral("invite ") + invite.token);
        });
        QObject::connect(&service, &DeepLinkService::signInCallbacks, [this](const QUrl &callback) {
            events.append(QStringLiteral("sign-in ") + callback.toString());
        });
        QObject::connect(&service, &DeepLinkService::errors, [this](const InviteException &error) {
            events.append(QStringLiteral("error ") + error.toString());
        });
    }

    // Members are built in the order they are declared, so links and clock must stay above the
    // service that is constructed from them.
    test::FakeClock clock;
    test::FakeDeepLinks links;
    DeepLinkService service{links, clock};
    QStringList events;
};

TEST_F(DeepLinkServiceTest, SortsEachLinkToItsStream)
{
    // Spaces around a link are ignored, and scheme and host match in either case. QUrl lower-cases
    // both, which is why "SignIn" is expected back as "signin" with its query unchanged.
    const struct {
        QString link;
        QString event;   // empty: dropped without a word
    } cases[] = {
        {QStringLiteral(" quillmar://enroll?d=") + compactInvite(validInvite) + QStringLiteral(" "),
         QStringLiteral("invite tok")},
        {QStringLiteral("quillmar://SignIn?state=s&code=c"),
         QStringLiteral("sign-in quillmar://signin?state=s&code=c")},
        {QStringLiteral("QUILLMAR://signin?code=2"), QStringLiteral("sign-in quillmar://signin?code=2")},
        {QStringLiteral("https://auth.example.com/enroll"), QString()},
        {QStringLiteral("quillmar://settings"), QString()},
        {QStringLiteral("quillmar://enroll"), QStringLiteral("error InviteException(malformed: missing d)")},
        {QStringLiteral("quillmar://ad-enroll?orgId=7"),
         QStringLiteral("error InviteException(malformed: legacy link needs token and orgId)")},
    };
    // Without open() the invite and error cases would be held back and their events would be
    // missing.
    service.start();
    service.open();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        events.clear();
        links.send(c.link);
        // A list holding one empty string is not equal to an empty list, so the dropped links need
        // an expectation of their own.
        EXPECT_EQ(events, c.event.isEmpty() ? QStringList() : QStringList{c.event});
    }
}

TEST_F(DeepLinkServiceTest, ALinkThatFailsToParseInAnyWayReachesTheErrorStream)
{
    Json wrongType = validInvite;
    wrongType["k"] = 5;   // not an InviteException: a JSON type error inside the invite
    service.start();
    service.open();

    links.send(QStringLiteral("quillmar://enroll?d=") + compactInvite(wrongType));
    links.send(QStringLiteral("quillmar://enroll?d=") + compactInvite(validInvite));   // still listening

    ASSERT_EQ(events.size(), 2);
    // Just the prefix is compared; the wording of the JSON error after it is left open.
    EXPECT_TRUE(events[0].startsWith(QLatin1String("error InviteException(malformed: ")));
    EXPECT_EQ(events[1], "invite tok");
}

TEST_F(DeepLinkServiceTest, TheLatestSignInCallbackIsKeptForWhoeverComesLater)
{
    // The fixture's own service is not started here. This one is never opened either, so keeping
    // the callback depends on start() alone.
    DeepLinkService unheard{links, clock};   // nobody listens to its streams
    links.startLink = QStringLiteral("quillmar://signin?code=first");
    unheard.start();
    ASSERT_TRUE(unheard.lastSignInCallback());
    EXPECT_EQ(unheard.lastSignInCallback()->toString(), "quillmar://signin?code=first");

    links.send(QStringLiteral("quillmar://signin?code=second"));
    links.send(QStringLiteral("quillmar://enroll?d=") + compactInvite(validInvite));
    // The invite that came last leaves the kept callback alone. Reading does not use it up either;
    // it stays until a newer callback or a clear.
    EXPECT_EQ(unheard.lastSignInCallback()->toString(), "quillmar://signin?code=second");

    unheard.clearLastSignInCallback();
    EXPECT_FALSE(unheard.lastSignInCallback());
}

// The start link is read before anyone can listen: it is held, with whatever else comes before
// the streams open, and sent once they do.
TEST_F(DeepLinkServiceTest, InvitesAndUnusableLinksWaitForTheStreamsToOpenAndAreSentOnce)
{
    links.startLink = QStringLiteral("quillmar://enroll?d=") + compactInvite(validInvite);
    service.start();
    links.send(QStringLiteral("quillmar://enroll"));
    links.send(QStringLiteral("quillmar://signin?code=1"));   // kept as the latest callback instead
    // The sign-in link was the last of three to arrive, yet it is the only event so far, because
    // it does not queue behind the two held ones.
    EXPECT_EQ(events, QStringList{QStringLiteral("sign-in quillmar://signin?code=1")});
    EXPECT_EQ(links.initialLinkRequests, 1);

    events.clear();
    service.open();
    // Held events come out in order of arrival: the start link's invite, then the error.
    EXPECT_EQ(events, (QStringList{QStringLiteral("invite tok"),
                                   QStringLiteral("error InviteException(malformed: missing d)")}));

    events.clear();
    service.open();   // nothing is sent twice
    links.send(QStringLiteral("quillmar://enroll?d=") + compactInvite(validInvite));
    EXPECT_EQ(events, QStringList{QStringLiteral("invite tok")});
}

TEST_F(DeepLinkServiceTest, AnUnreadableStartLinkIsIgnored)
{
    links.failInitialLink = true;
    // A failed read of the start link must neither escape from start() nor keep later links from
    // being heard.
    EXPECT_NO_THROW(service.start());
    service.open();
    links.send(QStringLiteral("quillmar://signin?code=1"));
    EXPECT_EQ(events, QStringList{QStringLiteral("sign-in quillmar://signin?code=1")});
}

TEST_F(DeepLinkServiceTest, NothingIsSentAfterDispose)
{
    links.startLink = QStringLiteral("quillmar://enroll?d=") + compactInvite(validInvite);
    service.start();
    service.dispose();
    service.open();   // the held start link goes with the rest
    links.send(QStringLiteral("quillmar://signin?code=1"));
    links.send(QStringLiteral("quillmar://enroll"));
    EXPECT_TRUE(events.isEmpty());
    // After dispose() a callback is not even recorded, let alone sent.
    EXPECT_FALSE(service.lastSignInCallback());
}

} // namespace
} // namespace quillmar
