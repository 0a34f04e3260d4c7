/*
 * Keeps a stack of routes whose last entry is on top, and answers each route's completion when it
 * leaves. Every change follows the same order: alter `m_routes`, release the routes that left,
 * restack the pages, and only then run the completions. An answer can resume a flow that pushes or
 * pops again, so it must find the stack already consistent. Key and mouse events that the pages
 * leave unhandled arrive here and may pop the top route.
 */
#include "widgets/navigator.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <utility>

namespace quillmar {

namespace {

// An empty `any` becomes no answer at all, so a plain `pop()` looks to the awaiting flow like a
// route that was removed.
std::optional<std::any> resultOf(std::any value)
{
    return value.has_value() ? std::optional(std::move(value)) : std::nullopt;
}

} // namespace

Navigator::Navigator(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

Navigator::~Navigator()
{
    // Routes still here answer none. Their pages go first, so that a flow resumed by an answer
    // finds its screen gone.
    Completions completions;
    // Emptying the member first means that code run by the deletions below sees no routes, not
    // dangling pointers.
    const QList<Route *> routes = std::exchange(m_routes, {});
    for (auto it = routes.crbegin(); it != routes.crend(); ++it) {
        // The shared completion is taken before the route is deleted and outlives it.
        completions.append({(*it)->completion(), std::nullopt});
        delete (*it)->page();
        delete *it;
    }
    complete(std::move(completions));
}

Navigator *Navigator::of(const QWidget *context)
{
    for (auto widget = context; widget; widget = widget->parentWidget()) {
        if (auto navigator = qobject_cast<Navigator *>(const_cast<QWidget *>(widget)))
            return navigator;
    }
    return nullptr;
}

// Restarts the search from the parent of each navigator found; a null parent ends it, and the last
// one found is the outermost.
Navigator *Navigator::rootOf(const QWidget *context)
{
    Navigator *root = nullptr;
    for (Navigator *found = of(context); found; found = of(found->parentWidget()))
        root = found;
    return root;
}

// Ownership passes from the `unique_ptr` to this navigator, so the caller has to store the
// returned pointer in `m_routes`.
Route *Navigator::adopt(std::unique_ptr<Route> route)
{
    Route *adopted = route.release();
    adopted->attach(this);
    adopted->page()->setGeometry(rect());
    return adopted;
}

// The caller takes the route out of `m_routes` itself. The completion is returned, not run, so
// that several removals can be finished before any flow resumes.
Navigator::Completions::value_type Navigator::release(Route *route, std::optional<std::any> result)
{
    // The pop may come from inside the page (a click in a sheet): it is deleted once that is over.
    if (QWidget *page = route->page()) {
        page->hide();
        page->deleteLater();
    }
    route->m_navigator = nullptr;
    route->deleteLater();
    return {route->completion(), std::move(result)};
}

// Has to be the last step on the stack. It is static and owns its list, so a resumed flow may
// change the navigator while the loop runs.
void Navigator::complete(Completions completions)
{
    for (auto &[completion, value] : completions)
        completion->complete(std::move(value));
}

std::shared_ptr<RouteCompletion> Navigator::pushRoute(std::unique_ptr<Route> route)
{
    // Fetched first, because `route` is empty after the move.
    auto completion = route->completion();
    m_routes.append(adopt(std::move(route)));
    restack();
    return completion;
}

std::shared_ptr<RouteCompletion> Navigator::replaceRoute(Route *existing, std::unique_ptr<Route> route)
{
    auto completion = route->completion();
    const qsizetype index = m_routes.indexOf(existing);
    if (index < 0) {
        qWarning("Navigator::replace: the route to replace is not on this navigator");
        // Answered at once, since the unused route is destroyed on return and its awaiting flow
        // would otherwise wait forever.
        completion->complete(std::nullopt);
        return completion;
    }
    // The new route takes the slot before the old one is released, so the list does not hold a
    // route that is on its way out.
    m_routes[index] = adopt(std::move(route));
    Completions completions{release(existing, std::nullopt)};
    restack();
    complete(std::move(completions));
    return completion;
}

std::shared_ptr<RouteCompletion> Navigator::pushAndRemoveAllRoute(std::unique_ptr<Route> route)
{
    auto completion = route->completion();
    Completions completions;
    // `adopt` runs before the exchange, which leaves the new route as the only entry and hands
    // back the old ones, released from the top down.
    const QList<Route *> removed = std::exchange(m_routes, {adopt(std::move(route))});
    for (auto it = removed.crbegin(); it != removed.crend(); ++it)
        completions.append(release(*it, std::nullopt));
    restack();
    complete(std::move(completions));
    return completion;
}

void Navigator::pop(std::any result)
{
    if (!canPop())
        return;
    Completions completions{release(m_routes.takeLast(), resultOf(std::move(result)))};
    restack();
    complete(std::move(completions));
}

bool Navigator::maybePop(std::any result)
{
    // `canPop` comes first and guarantees that there is a current route to ask.
    if (!canPop() || !currentRoute()->allowsPop())
        return false;
    pop(std::move(result));
    return true;
}

void Navigator::popUntilFirst()
{
    Completions completions;
    while (canPop())
        completions.append(release(m_routes.takeLast(), std::nullopt));
    // Nothing was popped, so the pages and the focus are left alone.
    if (completions.isEmpty())
        return;
    restack();
    complete(std::move(completions));
}

// With an opaque A, an opaque B and a sheet C, `firstShown` is 1: A is hidden, then B and C are
// raised in that order, which leaves C on top. When no route is opaque, all of them show.
void Navigator::restack()
{
    // Routes under the topmost opaque one are hidden; that one and the routes over it show.
    qsizetype firstShown = 0;
    for (qsizetype i = m_routes.size() - 1; i >= 0; --i) {
        if (m_routes[i]->isOpaque()) {
            firstShown = i;
            break;
        }
    }
    for (qsizetype i = 0; i < m_routes.size(); ++i) {
        QWidget *page = m_routes[i]->page();
        if (i < firstShown) {
            page->hide();
        } else {
            page->raise();
            page->show();
        }
    }
    if (Route *top = currentRoute()) {
        QWidget *focused = window()->focusWidget();
        // Focus already inside the top page stays where it is; focus left in a covered or removed
        // page moves to the new top.
        if (!focused || !top->page()->isAncestorOf(focused))
            top->page()->setFocus(Qt::OtherFocusReason);
    }
}

void Navigator::resizeEvent(QResizeEvent *event)
{
    // Hidden pages are resized too, so they have the right size when they are uncovered.
    for (Route *route : std::as_const(m_routes))
        route->page()->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void Navigator::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        maybePop();
        // Accepted even when the pop was refused; otherwise the key would travel on to an outer
        // navigator and pop a route there.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Navigator::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::BackButton) {
        maybePop();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// A child's default handling passes the request up through its parents, which is how Tab pressed
// inside a page gets here.
bool Navigator::focusNextPrevChild(bool next)
{
    // Tab moves only among the widgets of the top route: a sheet keeps the focus inside it.
    Route *top = currentRoute();
    if (!top)
        return QWidget::focusNextPrevChild(next);
    QWidget *page = top->page();
    QWidget *start = window()->focusWidget();
    if (!start || !page->isAncestorOf(start))
        start = page;
    // The focus chain is a ring through the whole window, so the walk skips widgets outside the
    // page and ends when it is back at `start`. False then means there was no other place to go,
    // and the focus stays.
    for (QWidget *candidate = start;;) {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (!candidate || candidate == start)
            return false;
        if (page->isAncestorOf(candidate) && candidate->isVisible() && candidate->isEnabled()
            && (candidate->focusPolicy() & Qt::TabFocus) && !candidate->focusProxy()) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
}

} // namespace quillmar
