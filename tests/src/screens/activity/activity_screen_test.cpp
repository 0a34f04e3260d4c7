/*
 * Runs the activity screen against a scripted HTTP server and checks what it shows while loading,
 * filtering, paging, failing and refreshing. The fixture's handler records each request body in
 * bodies and answers from the front of pages, or with an empty list once that queue is empty. A
 * test therefore queues its pages before show() and then waits with settled(). Expectations read
 * the screen's rows, tiles and texts, while bodies tells how many requests went out and with what
 * filter or cursor.
 */
#include "screens/activity/activity_screen.h"

#include "src/screens/screen_harness.h"

#include "crypto/device_keys.h"
#include "crypto/signing_texts.h"
#include "models/activity_model.h"
#include "screens/activity/activity_filter_chip.h"
#include "screens/activity/activity_tile.h"
#include "state/deployment_registry.h"
#include "widgets/section_label.h"

#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <ctime>
#include <deque>

namespace quillmar {
namespace {

using test::ServerAnswer;
using test::waitUntil;

const QString activityPath = QStringLiteral("/api/v1/device/activity");

// Local times in UTC for the test's clock texts, and the earlier zone back afterwards.
class UtcZone {
public:
    // Both members are read before the variable is overwritten. The flag is needed besides the
    // value because qgetenv gives an empty array for an unset variable as well as for an empty
    // one.
    UtcZone() : m_had(qEnvironmentVariableIsSet("TZ")), m_earlier(qgetenv("TZ"))
    {
        qputenv("TZ", "UTC");
        tzset();
    }
    ~UtcZone()
    {
        if (m_had)
            qputenv("TZ", m_earlier);
        else
            qunsetenv("TZ");
        // The C library rereads TZ here; without this call it could go on using UTC after the
        // variable is back.
        tzset();
    }
    UtcZone(const UtcZone &) = delete;
    UtcZone &operator=(const UtcZone &) = delete;

private:
    bool m_had;
    QByteArray m_earlier;
};

// Passing nullptr for respondedAt leaves the key out altogether. The binding message becomes the
// tile's title, so id "back" is looked for as "Request back".
Json entry(const QString &id, const char *status = "approved", const char *respondedAt = "2026-01-15T11:58:00Z")
{
    Json item = {{"challengeId", id.toStdString()}, {"status", status}, {"bindingMessage", ("Request " + id).toStdString()}};
    if (respondedAt)
        item["respondedAt"] = respondedAt;
    return item;
}

// Without a cursor the body has no nextCursor key, which is how the paging tests mark the last
// page.
ServerAnswer page(Json items, const char *nextCursor = nullptr)
{
    Json body = {{"items", std::move(items)}};
    if (nextCursor)
        body["nextCursor"] = nextCursor;
    return ServerAnswer::json(200, body);
}

// Ids are padded to two digits, so entries(20, 5) gives r20 to r24 and follows on from entries(0,
// 20) without repeating an id.
Json entries(int from, int count)
{
    Json items = Json::array();
    for (int i = from; i < from + count; ++i)
        items.push_back(entry(QStringLiteral("r%1").arg(i, 2, 10, QLatin1Char('0'))));
    return items;
}

class ActivityScreenTest : public ::testing::Test {
protected:
    ActivityScreenTest()
    {
        storeDeployment();
        harness.server.handle(activityPath, [this](const test::ReceivedRequest &request) {
            bodies.push_back(request.json());
            if (pages.empty())
                return page(Json::array());
            // Copied out first, because pop_front() destroys the element that front() refers to.
            ServerAnswer next = pages.front();
            pages.pop_front();
            return next;
        });
        harness.start();
    }

    // One active deployment with one organisation, whose key the server trusts.
    void storeDeployment()
    {
        harness.storeDeployment(QStringLiteral("d1"), QStringLiteral("Acme"), {1});
    }

    ActivityScreen *show() { return harness.show(std::make_unique<ActivityScreen>(*harness.context)); }

    ActivityModel &model() { return harness.services->activity(); }

    // Also met after a failed request, which the failure test relies on before it reads the
    // banner.
    [[nodiscard]] bool settled()
    {
        return waitUntil([this] { return model().loaded() && !model().loading(); });
    }

    // Flattens the list into texts in display order, with headings in brackets to tell them from
    // tiles: "[TODAY]", "Request back". A row of another type is left out.
    static QStringList described(const ActivityScreen &screen)
    {
        QStringList rows;
        for (QWidget *row : screen.rows()) {
            if (auto *label = qobject_cast<SectionLabel *>(row))
                rows.append(QStringLiteral("[%1]").arg(label->text()));
            else if (auto *tile = qobject_cast<ActivityTile *>(row))
                rows.append(tile->shownTitle());
        }
        return rows;
    }

    // Declared before the harness, so UTC is set before the harness is built and the earlier zone
    // returns after it is gone.
    UtcZone zone;
    test::ScreenHarness harness;
    std::deque<ServerAnswer> pages;
    std::vector<Json> bodies;
};

TEST_F(ActivityScreenTest, ShowsTheSkeletonUntilTheFirstPassThenTheEmptyTexts)
{
    ActivityScreen *screen = show();
    EXPECT_TRUE(screen->skeletonShown());
    EXPECT_EQ(screen->emptyText(), "");

    ASSERT_TRUE(settled());
    EXPECT_FALSE(screen->skeletonShown());
    EXPECT_EQ(screen->emptyText(), "No approval history yet.");
    harness.shoot(QStringLiteral("activity-empty"));

    QWidget *expired = nullptr;
    for (ActivityFilterChip *chip : screen->findChildren<ActivityFilterChip *>()) {
        if (chip->accessibleName() == "Expired")
            expired = chip;
    }
    QTest::mouseClick(expired, Qt::LeftButton);
    EXPECT_TRUE(static_cast<ActivityFilterChip *>(expired)->isChosen());
    EXPECT_TRUE(screen->loadingMoreShown());   // the reload empties the list at once
    // The empty text is expected to follow the chosen chip while the reload still runs, and to
    // stay the same once the answer is in.
    EXPECT_EQ(screen->emptyText(), "Nothing expired.");
    ASSERT_TRUE(settled());
    EXPECT_EQ(screen->emptyText(), "Nothing expired.");
    EXPECT_EQ(bodies.back(), Json({{"limit", 50}, {"statuses", {"expired"}}}));
}

TEST_F(ActivityScreenTest, TilesTellWhatEachRequestWasAndHowItEnded)
{
    // Has neither a binding message nor respondedAt, so the tile must fall back to the general
    // title and take its time, 09:05, from createdAt.
    Json plain = {{"challengeId", "plain"}, {"status", "approved"}, {"createdAt", "2026-01-15T09:05:00Z"}};
    Json elsewhere = entry(QStringLiteral("elsewhere"), "approved");
    elsewhere["resolutionSource"] = "provider_poll";
    elsewhere["email"] = "jane@acme.test";
    // 23:10 on the 14th counts as yesterday only because the zone is UTC: one hour further east it
    // would be 00:10 on the 15th.
    Json timedOut = {{"challengeId", "late"}, {"status", "expired"}, {"resolutionSource", "ttl"},
                     {"resource", {{"name", "Payroll"}}}, {"respondedAt", "2026-01-14T23:10:00Z"}};
    // With no time at all the entry goes under EARLIER and shows an empty time, and the email
    // stands in for the title.
    Json timeless = {{"challengeId", "old"}, {"status", "denied"}, {"email", "joe@acme.test"}};
    pages.push_back(page(Json::array({plain, elsewhere, timedOut, timeless})));

    ActivityScreen *screen = show();
    ASSERT_TRUE(settled());

    // The answer lists "plain" (09:05) before "elsewhere" (11:58), yet the later one is expected
    // first under TODAY.
    EXPECT_EQ(described(*screen), (QStringList{"[TODAY]", "Request elsewhere", "Sign-in request", "[YESTERDAY]",
                                              "Payroll", "[EARLIER]", "joe@acme.test"}));
    const QList<ActivityTile *> tiles = screen->findChildren<ActivityTile *>();
    const auto tile = [&](const QString &title) {
        for (ActivityTile *t : tiles) {
            if (t->shownTitle() == title)
                return t;
        }
        // The cast gives both returns the same type, which the lambda's deduced return type
        // requires.
        return static_cast<ActivityTile *>(nullptr);
    };
    EXPECT_EQ(tile("Request elsewhere")->shownSubtitle(), "jane@acme.test · answered elsewhere");
    EXPECT_EQ(tile("Request elsewhere")->shownTime(), "11:58");
    EXPECT_EQ(tile("Sign-in request")->shownTime(), "09:05");
    EXPECT_EQ(tile("Payroll")->shownSubtitle(), "timed out");
    EXPECT_EQ(tile("Payroll")->shownStatus(), "Expired");
    EXPECT_EQ(tile("joe@acme.test")->shownTime(), "");
    EXPECT_EQ(tile("joe@acme.test")->shownStatus(), "Denied");
    harness.shoot(QStringLiteral("activity"));
}

TEST_F(ActivityScreenTest, LoadsTheNextPageOnceWhenScrolledNearTheEnd)
{
    pages.push_back(page(entries(0, 20), "c1"));
    pages.push_back(page(entries(20, 5)));
    ActivityScreen *screen = show();
    ASSERT_TRUE(settled());
    QCoreApplication::processEvents();
    ASSERT_EQ(bodies.size(), 1u);   // the first page fills the window

    QScrollBar *bar = screen->list()->verticalScrollBar();
    // Keeps the positions below above zero, so that they are real scroll positions.
    ASSERT_GT(bar->maximum(), 400);
    // The next page is due within 400 pixels of the end: at 401 nothing is sent, at 400 the
    // request goes out.
    bar->setValue(bar->maximum() - 401);
    EXPECT_EQ(bodies.size(), 1u);
    bar->setValue(bar->maximum() - 400);
    bar->setValue(bar->maximum());   // while the page loads
    ASSERT_TRUE(settled());
    EXPECT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies.back()["before"], "c1");
    EXPECT_EQ(screen->findChildren<ActivityTile *>().size(), 25);

    // A scroll bar signals only a changed value, so it goes to the top first to make the second
    // move count.
    bar->setValue(0);
    bar->setValue(bar->maximum());   // no pages left
    QCoreApplication::processEvents();
    EXPECT_EQ(bodies.size(), 2u);
}

TEST_F(ActivityScreenTest, PagesTooShortToScrollLoadTheNextOnesUntilTheListFillsOrEnds)
{
    pages.push_back(page(entries(0, 2), "c1"));
    pages.push_back(page(entries(2, 2), "c2"));
    pages.push_back(page(entries(4, 1)));
    ActivityScreen *screen = show();
    // Waits for the third request by number, since settled() could already hold between two pages.
    ASSERT_TRUE(waitUntil([&] { return bodies.size() == 3 && !model().loading(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->findChildren<ActivityTile *>().size(), 5);
    EXPECT_FALSE(model().hasMore());
}

TEST_F(ActivityScreenTest, AFailureShowsTheBannerWhoseRetryReloads)
{
    pages.push_back(ServerAnswer::json(500, {{"error", "server_error"}}));
    pages.push_back(page(Json::array({entry(QStringLiteral("back"))})));
    ActivityScreen *screen = show();
    ASSERT_TRUE(settled());
    EXPECT_NE(screen->bannerText(), "");
    harness.shoot(QStringLiteral("activity-error"));

    for (QWidget *widget : screen->findChildren<QWidget *>()) {
        if (widget->accessibleName() == "Retry")
            QTest::mouseClick(widget, Qt::LeftButton);
    }
    // The second queued page answers the retry; its success must also clear the banner.
    ASSERT_TRUE(settled());
    EXPECT_EQ(screen->bannerText(), "");
    EXPECT_EQ(described(*screen), (QStringList{"[TODAY]", "Request back"}));
}

TEST_F(ActivityScreenTest, PullingPastTheTopRefreshes)
{
    pages.push_back(page(Json::array({entry(QStringLiteral("first"))})));
    pages.push_back(page(Json::array({entry(QStringLiteral("second"))})));
    ActivityScreen *screen = show();
    ASSERT_TRUE(settled());

    QWidget *viewport = screen->list()->viewport();
    const auto wheelUp = [&] {
        // An angle delta of 120 is one notch of an ordinary wheel. One notch at the top must not
        // start a refresh, the second must.
        QWheelEvent wheel(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
    };
    wheelUp();
    EXPECT_FALSE(screen->pullIndicatorShown());
    wheelUp();
    EXPECT_TRUE(screen->pullIndicatorShown());
    ASSERT_TRUE(waitUntil([&] { return !screen->pullIndicatorShown(); }));
    // The refreshed page replaces the first one instead of joining it.
    EXPECT_EQ(described(*screen), (QStringList{"[TODAY]", "Request second"}));
}

} // namespace
} // namespace quillmar
