#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractScrollArea;
class QWidget;

namespace quillmar {

// Pull to refresh on a desktop: scrolling up past the top of a list with the wheel or the
// touchpad starts a reload and shows `indicator` until the reload completes. The reload must
// catch its own failures.
class PullToRefresh : public QObject {
    Q_OBJECT

public:
    using Reload = std::function<QCoro::Task<>()>;

    // How far past the top the list must be pulled: one notch of a wheel.
    static constexpr int threshold = 120;

    PullToRefresh(QAbstractScrollArea *area, QWidget *indicator, Reload reload);

    // The row a list shows at its top while it refreshes: a spinner in the middle.
    static QWidget *makeIndicator();

    bool isRefreshing() const { return m_refreshing; }
    // Starts a reload as a pull does; nothing while one runs.
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractScrollArea *m_area;
    QPointer<QWidget> m_indicator;
    Reload m_reload;
    int m_pulled = 0;
    bool m_refreshing = false;
};

} // namespace quillmar
