#pragma once

#include "widgets/route.h"

#include <QList>
#include <QWidget>

#include <QCoroTask>

#include <any>
#include <memory>
#include <optional>
#include <variant>

namespace quillmar {

// The stack of routes that the screens move through. Each pushed route can be awaited for the
// value it is popped with; a route that leaves any other way (replaced, removed, the navigator
// gone) answers none, so no awaiting flow is left hanging. Escape and the mouse's back button ask
// the top route to pop. The first route is never popped.
class Navigator : public QWidget {
    Q_OBJECT

public:
    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    // The nearest navigator at or above `context`, or null.
    static Navigator *of(const QWidget *context);
    // The outermost navigator above `context`, or null.
    static Navigator *rootOf(const QWidget *context);

    template<typename T = std::monostate>
    QCoro::Task<std::optional<T>> push(std::unique_ptr<Route> route)
    {
        return awaitRouteResult<T>(pushRoute(std::move(route)));
    }
    template<typename T = std::monostate>
    QCoro::Task<std::optional<T>> push(std::unique_ptr<QWidget> page)
    {
        return push<T>(std::make_unique<Route>(std::move(page)));
    }

    // Puts `route` in the place of `existing`, which answers none. When `existing` is not on this
    // navigator nothing changes and the new route answers none.
    template<typename T = std::monostate>
    QCoro::Task<std::optional<T>> replace(Route *existing, std::unique_ptr<Route> route)
    {
        return awaitRouteResult<T>(replaceRoute(existing, std::move(route)));
    }

    // Pushes `route` and removes every other route; the removed ones answer none.
    template<typename T = std::monostate>
    QCoro::Task<std::optional<T>> pushAndRemoveAll(std::unique_ptr<Route> route)
    {
        return awaitRouteResult<T>(pushAndRemoveAllRoute(std::move(route)));
    }

    // Pops the top route with `result`, whatever its guard.
    void pop(std::any result = {});
    // Pops the top route when it is not the first one and its guard allows it.
    bool maybePop(std::any result = {});
    // Pops every route above the first one; they answer none.
    void popUntilFirst();

    bool canPop() const { return m_routes.size() > 1; }
    Route *currentRoute() const { return m_routes.isEmpty() ? nullptr : m_routes.last(); }
    const QList<Route *> &routes() const { return m_routes; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    using Completions = QList<std::pair<std::shared_ptr<RouteCompletion>, std::optional<std::any>>>;

    std::shared_ptr<RouteCompletion> pushRoute(std::unique_ptr<Route> route);
    std::shared_ptr<RouteCompletion> replaceRoute(Route *existing, std::unique_ptr<Route> route);
    std::shared_ptr<RouteCompletion> pushAndRemoveAllRoute(std::unique_ptr<Route> route);

    Route *adopt(std::unique_ptr<Route> route);
    // Takes the route off screen and answers what it will complete with.
    Completions::value_type release(Route *route, std::optional<std::any> result);
    void restack();
    static void complete(Completions completions);

    QList<Route *> m_routes;
};

} // namespace quillmar
