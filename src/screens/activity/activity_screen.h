#pragma once

#include "api/server_enums.h"

#include <QCoroTask>
#include <QHash>
#include <QWidget>

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace quillmar {

class ActivityBanner;
class ActivityFilterChip;
class ActivityModel;
class ScreenContext;
class Spinner;
class StyledText;

// The Activity tab: the approval history of every organisation, newest first and grouped by day,
// with a status filter, more pages near the end of the list and a refresh by pulling past the top.
class ActivityScreen : public QWidget {
    Q_OBJECT

public:
    // Within this many pixels of the end of the list the next page loads.
    static constexpr int loadMoreDistance = 400;
    // How far the wheel must pull past the top, in eighths of a degree, to refresh.
    static constexpr int pullDistance = 240;

    explicit ActivityScreen(ScreenContext &context, QWidget *parent = nullptr);

    std::optional<ChallengeStatus> filter() const { return m_filter; }
    QScrollArea *list() const { return m_scroll; }
    bool pullIndicatorShown() const;
    bool skeletonShown() const;
    bool loadingMoreShown() const;
    // The empty list's text; empty while it is hidden.
    QString emptyText() const;
    QString bannerText() const;
    // The section labels and tiles, in list order.
    QList<QWidget *> rows() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setFilter(std::optional<ChallengeStatus> status);
    void showModel();
    void showRows();
    void maybeLoadMore();
    void pullToRefresh();
    // Runs a model call nobody waits for; what it throws is logged.
    void run(QCoro::Task<> task, const char *what);

    ActivityModel &m_model;
    std::optional<ChallengeStatus> m_filter;
    QScrollArea *m_scroll;
    Spinner *m_pullIndicator;
    QList<std::pair<std::optional<ChallengeStatus>, ActivityFilterChip *>> m_chips;
    ActivityBanner *m_banner;
    QWidget *m_skeleton;
    StyledText *m_empty;
    QVBoxLayout *m_rows;
    QHash<QString, QWidget *> m_rowOf;   // "group:<label>" or "item:<challenge id>"
    QWidget *m_loadingMore;
    bool m_started = false;
    enum class Refresh { none, asked, running };
    Refresh m_refresh = Refresh::none;
    int m_pull = 0;
};

} // namespace quillmar
