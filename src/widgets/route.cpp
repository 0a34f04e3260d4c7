/*
 * Links a page to its route through a widget property, so that of() can find the route from a
 * widget inside the page, and hands a route's answer to the coroutine awaiting it.
 */
#include "widgets/route.h"

#include "widgets/navigator.h"

#include <utility>

namespace quillmar {

namespace {

constexpr char routeProperty[] = "_quillmar_route";

} // namespace

void RouteCompletion::complete(std::optional<std::any> value)
{
    if (m_done)
        return;
    m_done = true;
    m_value = std::move(value);
    // Cleared before resuming, because the waiting flow runs inside this call.
    if (const auto waiter = std::exchange(m_waiter, {}))
        waiter.resume();
}

Route::Route(std::unique_ptr<QWidget> page, bool opaque)
    : m_page(page.get()), m_unattachedPage(std::move(page)), m_opaque(opaque)
{
    Q_ASSERT(m_page);
    // A guarded pointer, so that of() yields null once the route is gone.
    m_page->setProperty(routeProperty, QVariant::fromValue(QPointer<QObject>(this)));
}

Route *Route::of(const QWidget *context)
{
    for (auto widget = context; widget; widget = widget->parentWidget()) {
        const QVariant value = widget->property(routeProperty);
        if (value.isValid())
            return qobject_cast<Route *>(value.value<QPointer<QObject>>().data());
    }
    return nullptr;
}

void Route::attach(Navigator *navigator)
{
    m_navigator = navigator;
    setParent(navigator);
    // The navigator owns the page from here on; until now the route did.
    m_unattachedPage.release()->setParent(navigator);
}

bool Route::isCurrent() const
{
    return m_navigator && m_navigator->currentRoute() == this;
}

bool Route::isFirst() const
{
    return m_navigator && !m_navigator->routes().isEmpty() && m_navigator->routes().first() == this;
}

} // namespace quillmar
