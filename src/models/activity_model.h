#pragma once

#include "api/activity_item.h"
#include "api/clock.h"
#include "api/server_enums.h"
#include "state/deployment.h"

#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>
#include <set>

namespace quillmar {

class DeploymentRegistry;
class EnrollmentService;

// The items of one day of the history, under the label the screen shows.
struct ActivityGroup {
    QString label;   // "Today", "Yesterday", "5 Mar" or "Earlier"
    QList<ActivityItem> items;
};

// The history of sign-in requests of every organisation of every active deployment,
// loaded page by page, newest first, filtered by status and grouped by day.
class ActivityModel : public QObject {
    Q_OBJECT

public:
    // All three must outlive the model and every task it hands out.
    ActivityModel(EnrollmentService &enrollment, DeploymentRegistry &registry, const Clock &clock,
                  QObject *parent = nullptr);

    // The next page of every source that has more, one source after the other. Does
    // nothing while a pass runs. An error other than a server failure ends the pass and
    // reaches the caller.
    QCoro::Task<> loadMore();
    // Forgets what was loaded, then loads the first pages.
    QCoro::Task<> refresh();
    // Empty means every status.
    QCoro::Task<> setFilter(std::set<ChallengeStatus> statuses);

    bool hasMore() const;
    // Newest first; groups in the order their labels first occur.
    QList<ActivityGroup> grouped() const;
    // The label of a local calendar date seen on the local date today.
    static QString dayLabel(const QDate &date, const QDate &today);

    const QList<ActivityItem> &items() const { return m_items; }
    const std::set<ChallengeStatus> &statuses() const { return m_statuses; }
    bool loading() const { return m_loading; }
    bool loaded() const { return m_loaded; }
    const std::optional<QString> &error() const { return m_error; }

    // No notification after this; the listeners are let go.
    void dispose();

signals:
    void changed();

private:
    // One organisation of one deployment; key is "<deployment id>#<org id>".
    struct Source {
        Deployment deployment;
        QString key;
        qint64 orgId = 0;
    };

    QList<Source> sources() const;
    QList<QString> statusNames() const;
    void forget();
    void notify();

    EnrollmentService &m_enrollment;
    DeploymentRegistry &m_registry;
    const Clock &m_clock;
    QList<ActivityItem> m_items;
    QHash<QString, QString> m_cursors;
    QSet<QString> m_exhausted;
    std::set<ChallengeStatus> m_statuses;
    bool m_loading = false;
    bool m_loaded = false;
    std::optional<QString> m_error;
    bool m_disposed = false;
    // Bumped whenever what was loaded is forgotten: a page asked for before then belongs to
    // a list (and maybe a filter) that is gone.
    quint64 m_generation = 0;
};

} // namespace quillmar
