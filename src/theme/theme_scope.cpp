/*
 * Ties a theme to a host widget and lets any widget below find it by walking up its parents to the
 * one that carries the scope's property. A change runs an animation whose ticks pick one of two
 * whole colour sets; show() then stores the theme and pushes its palette and font to the host.
 * Lookups that find no scope go through a replaceable handler and fall back to the newest live
 * scope, so a list of live scopes and the handler are shared by the whole process.
 */
#include "theme/theme_scope.h"

#include <QList>
#include <QLoggingCategory>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace quillmar {

namespace {

Q_LOGGING_CATEGORY(lcTheme, "quillmar.theme")

constexpr char scopeProperty[] = "_quillmar_theme_scope";

// Every scope alive, oldest first: the latest is the program's when a view strays outside.
QList<const ThemeScope *> &liveScopes()
{
    static QList<const ThemeScope *> scopes;
    return scopes;
}

ThemeScope::OutsideScopeHandler &outsideScopeHandler()
{
    static ThemeScope::OutsideScopeHandler handler;
    return handler;
}

void logOutsideScope(const QWidget *view)
{
    // One flag for the whole process: after the first stray view, others are not logged, whatever
    // their class.
    static bool logged = false;
    if (logged)
        return;
    logged = true;
    qCCritical(lcTheme) << "A view was drawn outside any ThemeScope:" << view->metaObject()->className()
                        << "- it takes the program's current theme";
}

} // namespace

ThemeScope::ThemeScope(QWidget *host, const AppTheme &theme)
    : QObject(host), m_host(host), m_shown(theme), m_from(theme), m_target(theme)
{
    Q_ASSERT(host);
    // A QPointer turns null when the scope is destroyed, so a property that outlives it never
    // leads to a dangling pointer.
    m_host->setProperty(scopeProperty, QVariant::fromValue(QPointer<QObject>(this)));
    m_change.setDuration(changeDurationMs);
    m_change.setStartValue(0.0);
    m_change.setEndValue(1.0);
    connect(&m_change, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // The sets are compared by address, not by content, so lerp() has to answer one of the two
        // it was given. Most ticks find the set already shown and do nothing; only the switch
        // reaches show().
        const AppColors &due = AppColors::lerp(m_from.colors(), m_target.colors(), value.toReal());
        if (&due != &m_shown.colors())
            show(&due == &m_target.colors() ? m_target : m_from);
    });
    show(theme);
    liveScopes().append(this);
}

ThemeScope::~ThemeScope()
{
    liveScopes().removeOne(this);
}

ThemeScope *ThemeScope::of(const QWidget *context)
{
    for (auto widget = context; widget; widget = widget->parentWidget()) {
        const QVariant value = widget->property(scopeProperty);
        // The walk ends at the first widget that has the property, so an inner scope hides the
        // outer ones.
        if (value.isValid())
            return qobject_cast<ThemeScope *>(value.value<QPointer<QObject>>().data());
    }
    return nullptr;
}

void ThemeScope::setTheme(const AppTheme &theme, bool animated)
{
    m_change.stop();
    if (!animated) {
        m_from = m_target = theme;
        show(theme);
        return;
    }
    // Starts from what is on screen, not from the previous target: a change interrupted before its
    // switch goes on from the old theme. Both ends must be set before start(), as the tick handler
    // reads them. Until the switch, theme() still answers the old theme.
    m_from = m_shown;
    m_target = theme;
    m_change.start();
}

void ThemeScope::show(const AppTheme &theme)
{
    // Must come first: setPalette() and setFont() send change events at once, and widgets that
    // handle them may ask for the theme and must get the new one.
    m_shown = theme;
    m_host->setPalette(theme.palette());
    m_host->setFont(theme.defaultFont());
    emit changed();
}

const AppTheme &ThemeScope::themeOf(const QWidget *context)
{
    if (const ThemeScope *scope = of(context))
        return scope->theme();
    // A handler that returns doesn't stop the lookup; the view still gets a theme below.
    if (const auto &handler = outsideScopeHandler())
        handler(context);
    else
        logOutsideScope(context);
    if (!liveScopes().isEmpty())
        return liveScopes().last()->theme();
    // Static, because the caller receives a reference that has to stay valid.
    static const AppTheme fallback = AppTheme::dark();
    return fallback;
}

ThemeScope::OutsideScopeHandler ThemeScope::setOutsideScopeHandler(OutsideScopeHandler handler)
{
    return std::exchange(outsideScopeHandler(), std::move(handler));
}

// The reference is to the set shown now. After a switch it still names the old set, so views ask
// again at each paint.
const AppColors &AppColorsX::c(const QWidget *context)
{
    return ThemeScope::themeOf(context).colors();
}

} // namespace quillmar
