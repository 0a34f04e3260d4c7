#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <any>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

namespace quillmar {

class Navigator;

// The answer of one route: the value it was popped with, or none when it left otherwise. Completes
// once, and resumes the flow that awaits it.
class RouteCompletion {
public:
    bool isDone() const { return m_done; }
    void complete(std::optional<std::any> value);

    // Trivially destructible on purpose: g++ 12 may destroy temporaries of a co_await twice.
    struct Awaiter {
        RouteCompletion *completion;

        bool await_ready() const noexcept { return completion->m_done; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { completion->m_waiter = waiter; }
        std::optional<std::any> await_resume() const { return completion->m_value; }
    };

private:
    bool m_done = false;
    std::optional<std::any> m_value;
    std::coroutine_handle<> m_waiter;
};

// The value a route answers, as the type its caller expects; none when it left without one.
template<typename T>
QCoro::Task<std::optional<T>> awaitRouteResult(std::shared_ptr<RouteCompletion> completion)
{
    const std::optional<std::any> value = co_await RouteCompletion::Awaiter{completion.get()};
    if (!value || !value->has_value())
        co_return std::nullopt;
    if (const T *typed = std::any_cast<T>(&*value))
        co_return *typed;
    qWarning("A route was popped with a value of another type than its caller awaits");
    co_return std::nullopt;
}

// One entry of a navigator's stack: a page that fills the navigator, or (not opaque) one drawn
// over the routes below it.
class Route : public QObject {
    Q_OBJECT

public:
    explicit Route(std::unique_ptr<QWidget> page, bool opaque = true);

    // The route whose page holds `context`, or null.
    static Route *of(const QWidget *context);

    QWidget *page() const { return m_page; }
    bool isOpaque() const { return m_opaque; }
    Navigator *navigator() const { return m_navigator; }
    bool isCurrent() const;
    bool isFirst() const;

    // Decides whether a pop the user asks for (Escape, the back button, a BackLink) may remove this
    // route. Pops the program makes itself ignore it.
    void setPopGuard(std::function<bool()> mayPop) { m_popGuard = std::move(mayPop); }
    bool allowsPop() const { return !m_popGuard || m_popGuard(); }

    const std::shared_ptr<RouteCompletion> &completion() const { return m_completion; }

private:
    friend class Navigator;
    void attach(Navigator *navigator);

    QPointer<QWidget> m_page;
    std::unique_ptr<QWidget> m_unattachedPage;
    bool m_opaque;
    QPointer<Navigator> m_navigator;
    std::function<bool()> m_popGuard;
    std::shared_ptr<RouteCompletion> m_completion = std::make_shared<RouteCompletion>();
};

} // namespace quillmar
