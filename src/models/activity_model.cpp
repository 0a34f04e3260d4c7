/*
 * Gathers the sign-in history of many organisations into one list by asking the servers for pages,
 * one source at a time, and cuts that list into day groups for display. loadMore() keeps for each
 * source key either the cursor of its next page or a mark that it has no more; refresh() and
 * setFilter() wipe that state through forget() and start again. The generation counter joins the
 * two sides: forget() raises it, and a running pass compares it after each wait to tell pages of
 * the current list from pages of a wiped one.
 */
#include "models/activity_model.h"

#include "api/api_failure.h"
#include "crypto/device_key_exception.h"
#include "enrollment/enrollment_service.h"
#include "state/deployment_registry.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace quillmar {
namespace {

// Where an item is placed and grouped: its response, else its creation; never is oldest.
qint64 timeKey(const ActivityItem &item)
{
    if (item.respondedAt)
        return item.respondedAt->toMSecsSinceEpoch();
    if (item.createdAt)
        return item.createdAt->toMSecsSinceEpoch();
    return 0;
}

// Rethrows the stored exception because its type cannot be read from the pointer itself.
QString messageOf(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const DeviceKeyException &keyFailure) {
        return keyFailure.message();
    } catch (const std::exception &other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

ActivityModel::ActivityModel(EnrollmentService &enrollment, DeploymentRegistry &registry, const Clock &clock,
                             QObject *parent)
    : QObject(parent), m_enrollment(enrollment), m_registry(registry), m_clock(clock)
{
}

QCoro::Task<> ActivityModel::loadMore()
{
    if (m_loading)
        co_return;
    m_loading = true;
    m_error.reset();
    notify();

    // Turns null if the model is destroyed during a wait, so no member may be touched after one
    // until this is checked.
    const QPointer<ActivityModel> self(this);
    std::optional<QString> firstFailure;
    std::exception_ptr escaped;
    quint64 passGeneration = m_generation;
    // Sign-outs can remove deployments while a page is on its way: walk a copy.
    const QList<Source> sources = this->sources();
    for (const Source &source : sources) {
        if (m_exhausted.contains(source.key))
            continue;
        // The source list is a copy from the start of the pass, so the registry is asked again:
        // the deployment may have been signed out while an earlier page loaded.
        const auto deployment = m_registry.byId(source.deployment.id);
        if (!deployment || deployment->status != DeploymentStatus::active || !deployment->servesOrg(source.orgId))
            continue;

        // Example: a page is asked for in generation 4 and forget() makes it 5 meanwhile. The page
        // is dropped, the pass moves to 5, and the next source is asked for and kept under 5.
        const quint64 requestedIn = m_generation;
        const auto cursor = m_cursors.constFind(source.key);
        const std::optional<QString> before = cursor == m_cursors.cend() ? std::nullopt : std::optional(*cursor);
        std::optional<ActivityPage> page;
        std::exception_ptr failure;
        try {
            auto fetching = m_enrollment.activity(*deployment, source.orgId, before, statusNames());
            page = co_await std::move(fetching);
        } catch (...) {
            // Stored rather than handled here, so that success and failure both pass the checks
            // for a destroyed model and a changed generation first.
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (passGeneration != m_generation) {
            // What was loaded was forgotten meanwhile, and with it the failures met so far.
            firstFailure.reset();
            passGeneration = m_generation;
        }
        if (requestedIn != m_generation)
            continue;   // asked for under the forgotten list or filter: dropped

        if (page) {
            m_items.append(page->items);
            if (page->nextCursor && !page->nextCursor->isEmpty())
                m_cursors.insert(source.key, *page->nextCursor);
            else
                m_exhausted.insert(source.key);
            continue;
        }

        // A failed source counts as finished, so hasMore() stops offering it until forget() clears
        // the mark.
        m_exhausted.insert(source.key);
        try {
            std::rethrow_exception(failure);
        } catch (const ApiFailure &apiFailure) {
            if (!firstFailure)
                firstFailure = apiFailure.message();
        } catch (...) {
            if (!firstFailure)
                firstFailure = messageOf(failure);
            // Held back until the list is sorted and the loading flag is cleared; thrown from
            // here, it would leave m_loading set and block later passes.
            escaped = failure;
            break;
        }
    }

    // Each page is appended behind those of other sources, so the whole list is sorted again;
    // items of equal time keep their order.
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const ActivityItem &a, const ActivityItem &b) { return timeKey(a) > timeKey(b); });
    m_loading = false;
    m_loaded = true;
    m_error = std::move(firstFailure);
    notify();
    if (escaped)
        std::rethrow_exception(escaped);
}

QCoro::Task<> ActivityModel::refresh()
{
    forget();
    notify();
    auto loading = loadMore();
    co_await std::move(loading);
}

QCoro::Task<> ActivityModel::setFilter(std::set<ChallengeStatus> statuses)
{
    m_statuses = std::move(statuses);
    auto refreshing = refresh();
    co_await std::move(refreshing);
}

bool ActivityModel::hasMore() const
{
    const QList<Source> current = sources();
    return std::any_of(current.cbegin(), current.cend(),
                       [this](const Source &source) { return !m_exhausted.contains(source.key); });
}

QList<ActivityGroup> ActivityModel::grouped() const
{
    const QDate today = m_clock.now().toLocalTime().date();
    const QString earlier = QStringLiteral("Earlier");
    QList<ActivityGroup> groups;
    for (const ActivityItem &item : m_items) {
        // The same choice of time as in timeKey(), so the groups follow the order of the sorted
        // items.
        const auto &time = item.respondedAt ? item.respondedAt : item.createdAt;
        const QString label = time ? dayLabel(time->toLocalTime().date(), today) : earlier;
        const auto group = std::find_if(groups.begin(), groups.end(),
                                        [&](const ActivityGroup &g) { return g.label == label; });
        if (group != groups.end())
            group->items.append(item);
        else
            groups.append(ActivityGroup{label, {item}});
    }
    return groups;
}

QString ActivityModel::dayLabel(const QDate &date, const QDate &today)
{
    // Counted in calendar days, so a day of 23 or 25 hours is still one day.
    const qint64 daysBack = date.daysTo(today);
    if (daysBack == 0)
        return QStringLiteral("Today");
    if (daysBack == 1)
        return QStringLiteral("Yesterday");
    // A date after today gives a negative count and also gets the plain form. With today 5 Mar, 4
    // Mar is "Yesterday" and 3 Mar is "3 Mar".
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return QString::number(date.day()) + QLatin1Char(' ') + QLatin1String(months[date.month() - 1]);
}

void ActivityModel::dispose()
{
    m_disposed = true;
    disconnect(this, &ActivityModel::changed, nullptr, nullptr);
}

QList<ActivityModel::Source> ActivityModel::sources() const
{
    QList<Source> result;
    for (const Deployment &deployment : m_registry.all()) {
        if (deployment.status != DeploymentStatus::active)
            continue;
        for (const qint64 orgId : deployment.orgIds)
            result.append(Source{deployment, deployment.id + QLatin1Char('#') + QString::number(orgId), orgId});
    }
    return result;
}

QList<QString> ActivityModel::statusNames() const
{
    QList<QString> names;
    for (const ChallengeStatus status : m_statuses)
        names.append(challengeStatusName(status));
    return names;
}

void ActivityModel::forget()
{
    m_items.clear();
    m_cursors.clear();
    m_exhausted.clear();
    ++m_generation;
}

void ActivityModel::notify()
{
    if (!m_disposed)
        emit changed();
}

} // namespace quillmar
