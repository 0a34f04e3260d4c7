/*
 * Runs ActivityModel against fake servers that hand out history pages from queues. A source is one
 * organisation of one deployment, written "alpha#1". The tests fill pages per source, call
 * loadMore, setFilter or refresh, and compare the requests recorded in calls with the merged
 * items. The model keeps a cursor for each source, and much of what is checked is when a source is
 * asked again, ended or reset. The last tests cover the grouping of items by local calendar day.
 */
#include "models/activity_model.h"

#include "enrolled_servers_fixture.h"

#include "crypto/device_key_exception.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <ctime>
#include <deque>
#include <map>

namespace quillmar {
namespace {

using test::FakeOrgServer;
using test::runTask;
using test::ServerAnswer;

const QString activityPath = QStringLiteral("/api/v1/device/activity");

// One history entry; times are local wall-clock texts ("2026-03-29T00:30"), turned to UTC.
Json item(const char *id, const char *respondedAt = nullptr, const char *createdAt = nullptr)
{
    // A text without an offset is read as local time, so the result depends on the time zone in
    // force when the item is built. A test that sets the zone has to do so before it creates its
    // items.
    const auto utc = [](const char *local) {
        return QDateTime::fromString(QString::fromLatin1(local), Qt::ISODate).toUTC().toString(Qt::ISODate).toStdString();
    };
    Json entry = {{"challengeId", id}, {"status", "approved"}};
    if (createdAt)
        entry["createdAt"] = utc(createdAt);
    if (respondedAt)
        entry["respondedAt"] = utc(respondedAt);
    return entry;
}

// A nextCursor of nullopt leaves the member out, while "" sends it empty. The model has to take
// both as the end of the source.
ServerAnswer page(std::initializer_list<Json> items, std::optional<const char *> nextCursor = std::nullopt)
{
    Json body = {{"items", Json(items)}};
    if (nextCursor)
        body["nextCursor"] = *nextCursor;
    return ServerAnswer::json(200, body);
}

// Sets the process's time zone for a test and puts the earlier one back afterwards.
class LocalTimeZone {
public:
    // Both members are read from the environment before the body changes it. qgetenv gives an
    // empty result for an unset variable as well as for an empty one, so whether it was set is
    // remembered separately.
    explicit LocalTimeZone(const char *zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_earlier(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // The C library keeps the zone it has read; tzset makes it look at TZ again.
        tzset();
    }
    ~LocalTimeZone()
    {
        // A variable that was not set is removed again, because an empty TZ is not the same as
        // none.
        if (m_had)
            qputenv("TZ", m_earlier);
        else
            qunsetenv("TZ");
        tzset();
    }
    // A copy would put the earlier zone back a second time, possibly in the middle of another
    // test.
    LocalTimeZone(const LocalTimeZone &) = delete;
    LocalTimeZone &operator=(const LocalTimeZone &) = delete;

private:
    bool m_had;
    QByteArray m_earlier;
};

// Adds the model, the queued pages and the log of requests. Each served organisation takes its
// answers from its own queue, so the order in which the model asks cannot mix them up.
class ActivityModelTest : public test::EnrolledServersFixture {
protected:
    struct Call {
        QString source;   // "<server name>#<org>"
        Json body;
    };

    ActivityModelTest()
    {
        QObject::connect(&model, &ActivityModel::changed, [this] { ++notifications; });
    }

    // Answers the server's history requests from the pages queued per organisation, and
    // records every request; an organisation with no page left gets an empty last page.
    void serve(FakeOrgServer &server, const QString &name)
    {
        // The name is captured by value because the handler is called long after serve has
        // returned.
        server.handle(activityPath, [this, name](const test::ReceivedRequest &request) {
            // A request without the organisation header is filed under "0", so it shows up as an
            // unexpected source and does not crash the handler.
            const QString source = name + '#' + QString::fromLatin1(request.header("X-Quillmar-Device-Org").value_or("0"));
            calls.append(Call{source, request.json()});
            auto &queued = pages[source];
            if (queued.empty())
                return page({});
            // Copied out before the pop, which destroys the front element.
            ServerAnswer answer = queued.front();
            queued.pop_front();
            return answer;
        });
    }

    QList<QString> sourcesAsked() const
    {
        QList<QString> sources;
        for (const Call &call : calls)
            sources.append(call.source);
        return sources;
    }

    QList<QString> itemIds() const
    {
        QList<QString> ids;
        for (const ActivityItem &entry : model.items())
            ids.append(entry.challengeId);
        return ids;
    }

    // Labels with the ids under each, as "Today: a b".
    QList<QString> groups() const
    {
        QList<QString> shown;
        for (const ActivityGroup &group : model.grouped()) {
            QString line = group.label + QLatin1Char(':');
            for (const ActivityItem &entry : group.items)
                line += QLatin1Char(' ') + entry.challengeId;
            shown.append(line);
        }
        return shown;
    }

    // Uses the fixture's clock, so a test decides which day counts as today.
    ActivityModel model{enrollment, registry, clock};
    QList<Call> calls;
    std::map<QString, std::deque<ServerAnswer>> pages;
    int notifications = 0;
};

TEST_F(ActivityModelTest, PagesEverySourceInOrderUntilEachIsExhausted)
{
    enroll(alpha, {1, 2}, QStringLiteral("Acme"));
    enroll(beta, {7}, QStringLiteral("Beta"));
    FakeOrgServer revokedServer{clock};
    const Deployment revoked = enroll(revokedServer, {9}, QStringLiteral("Gone"));
    // The deployment stays in the registry and only its status changes. Its server is served as
    // well, so a request to it would appear in sourcesAsked.
    runTask(registry.update(revoked.id, [](const Deployment &d) { return d.copyWith({.status = DeploymentStatus::revoked}); }));
    serve(alpha, QStringLiteral("alpha"));
    serve(beta, QStringLiteral("beta"));
    serve(revokedServer, QStringLiteral("revoked"));
    pages["alpha#1"] = {page({item("a1", "2026-01-15T09:00")}, "c1"), page({item("a1-old", "2026-01-10T09:00")})};
    pages["alpha#2"] = {page({item("a2", "2026-01-15T11:00")}, "")};
    pages["beta#7"] = {page({item("b7", "2026-01-15T10:00")}, "b1"), page({item("b7-old", "2026-01-12T09:00")})};
    // True before anything has been asked, since no source has been exhausted yet.
    EXPECT_TRUE(model.hasMore());

    runTask(model.loadMore());
    EXPECT_EQ(sourcesAsked(), (QList<QString>{"alpha#1", "alpha#2", "beta#7"}));
    // The first page is asked for without a "before"; later pages carry the source's last cursor
    // there.
    EXPECT_EQ(calls.at(0).body, Json({{"limit", 50}}));
    EXPECT_EQ(itemIds(), (QList<QString>{"a2", "b7", "a1"}));   // newest first across sources
    EXPECT_TRUE(model.loaded());
    EXPECT_FALSE(model.loading());
    EXPECT_TRUE(model.hasMore());

    calls.clear();
    runTask(model.loadMore());
    EXPECT_EQ(sourcesAsked(), (QList<QString>{"alpha#1", "beta#7"}));   // an empty cursor ended alpha#2
    EXPECT_EQ(calls.at(0).body, Json({{"before", "c1"}, {"limit", 50}}));
    EXPECT_EQ(calls.at(1).body, Json({{"before", "b1"}, {"limit", 50}}));
    // Pages are merged by time and not appended: b7-old of 12 January comes before a1-old of 10
    // January, although alpha was asked first.
    EXPECT_EQ(itemIds(), (QList<QString>{"a2", "b7", "a1", "b7-old", "a1-old"}));
    EXPECT_FALSE(model.hasMore());

    calls.clear();
    runTask(model.loadMore());
    // With every source at its end, another call sends nothing and keeps the items.
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(model.items().size(), 5);
}

TEST_F(ActivityModelTest, TheFilterIsSentOnlyWhenItNamesStatuses)
{
    enroll(alpha, {1, 2}, QStringLiteral("Acme"));
    serve(alpha, QStringLiteral("alpha"));
    // One item without a filter, so that the first change of filter has something to clear.
    pages["alpha#1"] = {page({item("a1", "2026-01-15T09:00")})};
    runTask(model.loadMore());
    ASSERT_EQ(model.items().size(), 1);

    // The cases run on one model, so the last one also shows that a filter can be taken away
    // again. A std::set is iterated in sorted order, which is why denied and pending go out as
    // pending, denied.
    const struct {
        std::set<ChallengeStatus> filter;
        Json sent;   // null: no status list
    } cases[] = {
        {{ChallengeStatus::approved}, {"approved"}},
        {{ChallengeStatus::denied, ChallengeStatus::pending}, {"pending", "denied"}},
        {{}, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sent.dump());
        calls.clear();
        // setFilter starts loading by itself. alpha#1 and alpha#2 had both reached their end
        // before, yet both are asked again, without a cursor.
        runTask(model.setFilter(c.filter));
        EXPECT_EQ(model.statuses(), c.filter);
        EXPECT_TRUE(model.items().isEmpty());   // the earlier filter's items are gone
        ASSERT_EQ(sourcesAsked(), (QList<QString>{"alpha#1", "alpha#2"}));
        for (const Call &call : calls) {
            Json expected = {{"limit", 50}};
            if (!c.sent.is_null())
                expected["statuses"] = c.sent;
            EXPECT_EQ(call.body, expected);
        }
    }
}

// A failure ends only its own source for now, and its text becomes the model's error. beta#7 comes
// after the failing alpha#2 and is still asked.
TEST_F(ActivityModelTest, AFailingSourceDoesNotStopTheOthers)
{
    enroll(alpha, {1, 2}, QStringLiteral("Acme"));
    enroll(beta, {7}, QStringLiteral("Beta"));
    serve(alpha, QStringLiteral("alpha"));
    serve(beta, QStringLiteral("beta"));
    pages["alpha#1"] = {page({item("a1", "2026-01-15T09:00")}, "c1")};
    pages["alpha#2"] = {ServerAnswer::json(503, {{"error", "maintenance"}})};
    pages["beta#7"] = {page({item("b7", "2026-01-15T10:00")}, "b1"), ServerAnswer::json(500, {{"error", "later"}})};

    runTask(model.loadMore());
    EXPECT_EQ(model.error(), "maintenance");
    EXPECT_EQ(itemIds(), (QList<QString>{"b7", "a1"}));
    EXPECT_TRUE(model.loaded());

    // The failed source is not asked again until a refresh; a clean pass clears the error,
    // and a pass where every call fails keeps what was there.
    calls.clear();
    pages["alpha#1"] = {page({})};
    runTask(model.loadMore());
    EXPECT_EQ(sourcesAsked(), (QList<QString>{"alpha#1", "beta#7"}));
    EXPECT_EQ(model.error(), "later");
    EXPECT_EQ(itemIds(), (QList<QString>{"b7", "a1"}));
    // alpha#1 is exhausted and the other two have failed; a failed source does not count as having
    // more.
    EXPECT_FALSE(model.hasMore());

    calls.clear();
    runTask(model.refresh());
    // A refresh starts all sources afresh, the failed ones included. The queues are empty by now,
    // so each gets an empty last page and no error remains.
    EXPECT_EQ(sourcesAsked(), (QList<QString>{"alpha#1", "alpha#2", "beta#7"}));
    EXPECT_EQ(model.error(), std::nullopt);
}

// Unlike a server's error, a failing device key throws. The model still has to leave the loading
// state, count as loaded and keep the message for display.
TEST_F(ActivityModelTest, AKeyFailureEndsThePassAndReachesTheCaller)
{
    enroll(alpha, {1}, QStringLiteral("Acme"));
    serve(alpha, QStringLiteral("alpha"));
    keyHost.failures.insert(QStringLiteral("sign"), engine::MethodError{QStringLiteral("sign_failed"),
                                                                        QStringLiteral("the key store is busy"), {}});

    EXPECT_THROW(runTask(model.loadMore()), DeviceKeyException);
    EXPECT_FALSE(model.loading());
    EXPECT_TRUE(model.loaded());
    EXPECT_EQ(model.error(), "the key store is busy");

    keyHost.failures.clear();
    runTask(model.refresh());
    // The log was not cleared in between, so the single entry also shows that the failed attempt
    // never reached the server.
    EXPECT_EQ(sourcesAsked(), QList<QString>{"alpha#1"});
    EXPECT_EQ(model.error(), std::nullopt);
}

// The pass that is running goes on under the new filter: the late page of alpha#1 is thrown away,
// then alpha#2 is asked with the filter and delivers a2. The dropped page's cursor "stale" must
// not be kept, or the filtered list would start in the middle.
TEST_F(ActivityModelTest, APageAskedForUnderAnEarlierFilterIsDropped)
{
    enroll(alpha, {1, 2}, QStringLiteral("Acme"));
    serve(alpha, QStringLiteral("alpha"));
    pages["alpha#1"] = {page({item("old-filter", "2026-01-15T09:00")}, "stale"), page({item("a1", "2026-01-15T08:00")})};
    pages["alpha#2"] = {page({item("a2", "2026-01-15T10:00")})};

    auto running = model.loadMore();   // asks alpha#1 and waits for it
    auto filtering = model.setFilter({ChallengeStatus::approved});
    EXPECT_TRUE(filtering.isReady());   // its own pass found one running
    runTask(std::move(running));

    EXPECT_EQ(itemIds(), QList<QString>{"a2"});
    // The first call went out before the filter was set; this second one is the first to carry it.
    EXPECT_EQ(calls.at(1).body, Json({{"limit", 50}, {"statuses", {"approved"}}}));
    EXPECT_TRUE(model.hasMore());   // alpha#1 still has its first page under the new filter

    calls.clear();
    runTask(model.loadMore());
    EXPECT_EQ(sourcesAsked(), QList<QString>{"alpha#1"});
    EXPECT_EQ(calls.at(0).body, Json({{"limit", 50}, {"statuses", {"approved"}}}));   // no stale cursor
    EXPECT_EQ(itemIds(), (QList<QString>{"a2", "a1"}));
}

TEST_F(ActivityModelTest, ASecondLoadWhileOneRunsAsksNothingAndDisposalSilencesTheEnd)
{
    enroll(alpha, {1}, QStringLiteral("Acme"));
    serve(alpha, QStringLiteral("alpha"));
    pages["alpha#1"] = {page({item("a1", "2026-01-15T09:00")}, "c1")};

    auto running = model.loadMore();
    EXPECT_TRUE(model.loading());
    auto second = model.loadMore();
    EXPECT_TRUE(second.isReady());
    model.dispose();
    const int before = notifications;
    runTask(std::move(running));

    // The source had a further cursor, so a second pass would have been visible as another
    // request.
    EXPECT_EQ(calls.size(), 1);
    // Disposal stops the notifications, not the pass itself: the page is still taken in.
    EXPECT_EQ(itemIds(), QList<QString>{"a1"});
    EXPECT_EQ(notifications, before);
}

TEST_F(ActivityModelTest, RemovedDeploymentsLeaveTheHistoryUntilTheNextRefresh)
{
    const Deployment first = enroll(alpha, {1}, QStringLiteral("Acme"));
    const Deployment second = enroll(beta, {7}, QStringLiteral("Beta"));
    serve(alpha, QStringLiteral("alpha"));
    serve(beta, QStringLiteral("beta"));
    // Two equal pages, one for the first load and one for the refresh.
    pages["alpha#1"] = {page({item("a1", "2026-01-15T09:00")}), page({item("a1", "2026-01-15T09:00")})};
    pages["beta#7"] = {page({item("b7", "2026-01-15T10:00")})};
    runTask(model.loadMore());

    runTask(registry.remove(second.id));
    // Removing a deployment does not touch items that are already loaded.
    EXPECT_EQ(itemIds(), (QList<QString>{"b7", "a1"}));
    runTask(model.refresh());
    EXPECT_EQ(itemIds(), QList<QString>{"a1"});

    runTask(registry.remove(first.id));
    // Without any deployment there is no source left to ask, and the refresh below only empties
    // the list.
    EXPECT_FALSE(model.hasMore());
    calls.clear();
    runTask(model.refresh());
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(model.items().isEmpty());
}

TEST_F(ActivityModelTest, GroupsByLocalCalendarDayAcrossDaylightSavingChanges)
{
    // Has to come before the items and the clock's times are built, as both are read as local
    // time.
    const LocalTimeZone berlin("Europe/Berlin");
    enroll(alpha, {1}, QStringLiteral("Acme"));
    serve(alpha, QStringLiteral("alpha"));

    // Elapsed hours would give wrong days here. From 28 March 23:59 to 30 March 00:15 only 23
    // hours 16 minutes pass, yet that is two days back; from 25 October 00:10 to 26 October 00:30
    // it is 25 hours 20 minutes, yet that is yesterday. by-response goes by its response and not
    // its creation, and two 5 March items of different years share a group because the label has
    // no year.
    const struct {
        const char *name;
        const char *now;   // local
        std::initializer_list<Json> items;
        QList<QString> groups;
    } days[] = {
        {"day after the clocks went forward (a 23-hour day)",
         "2026-03-30T00:15",
         {item("today", "2026-03-30T00:05"), item("created-yesterday", nullptr, "2026-03-29T00:30"),
          item("by-response", "2026-03-28T23:59", "2026-03-30T00:10"), item("no-time"),
          item("last-year", "2025-03-05T12:00"), item("years-ago", "2019-03-05T08:00"),
          item("tomorrow", "2026-03-31T09:00")},
         {"31 Mar: tomorrow", "Today: today", "Yesterday: created-yesterday", "28 Mar: by-response",
          "5 Mar: last-year years-ago", "Earlier: no-time"}},
        {"day after the clocks went back (a 25-hour day)",
         "2026-10-26T00:30",
         {item("yesterday-early", "2026-10-25T00:10"), item("two-days", "2026-10-24T23:45")},
         {"Yesterday: yesterday-early", "24 Oct: two-days"}},
    };
    for (const auto &day : days) {
        SCOPED_TRACE(day.name);
        clock.set(QDateTime::fromString(QString::fromLatin1(day.now), Qt::ISODate));
        pages["alpha#1"] = {page(day.items)};
        // Each refresh replaces the items of the case before, so the cases do not mix.
        runTask(model.refresh());
        EXPECT_EQ(groups(), day.groups);
    }
}

// dayLabel is given both dates, so it needs neither a model nor a clock. The turn of the year
// makes sure that 31 December is still the day before 1 January, and a future day gets its date.
TEST(ActivityDayLabel, CountsCalendarDays)
{
    const QDate today(2026, 1, 1);
    EXPECT_EQ(ActivityModel::dayLabel(today, today), "Today");
    EXPECT_EQ(ActivityModel::dayLabel(QDate(2025, 12, 31), today), "Yesterday");
    EXPECT_EQ(ActivityModel::dayLabel(QDate(2025, 12, 30), today), "30 Dec");
    EXPECT_EQ(ActivityModel::dayLabel(QDate(2026, 1, 2), today), "2 Jan");
}

} // namespace
} // namespace quillmar
