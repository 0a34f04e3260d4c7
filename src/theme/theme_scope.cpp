#include "theme/theme_scope.h"

#include <QPointer>
#include <QWidget>

namespace quillmar {

namespace {

constexpr char scopeProperty[] = "_quillmar_theme_scope";

} // namespace

ThemeScope::ThemeScope(QWidget *host, const AppTheme &theme)
    : QObject(host), m_host(host), m_shown(theme), m_from(theme), m_target(theme)
{
    Q_ASSERT(host);
    m_host->setProperty(scopeProperty, QVariant::fromValue(QPointer<QObject>(this)));
    m_change.setDuration(changeDurationMs);
    m_change.setStartValue(0.0);
    m_change.setEndValue(1.0);
    connect(&m_change, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const AppColors &due = AppColors::lerp(m_from.colors(), m_target.colors(), value.toReal());
        if (&due != &m_shown.colors())
            show(&due == &m_target.colors() ? m_target : m_from);
    });
    show(theme);
}

ThemeScope *ThemeScope::of(const QWidget *context)
{
    for (auto widget = context; widget; widget = widget->parentWidget()) {
        const QVariant value = widget->property(scopeProperty);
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
    m_from = m_shown;
    m_target = theme;
    m_change.start();
}

void ThemeScope::show(const AppTheme &theme)
{
    m_shown = theme;
    m_host->setPalette(theme.palette());
    m_host->setFont(theme.defaultFont());
    emit changed();
}

const AppTheme &ThemeScope::themeOf(const QWidget *context)
{
    const ThemeScope *scope = of(context);
    if (!scope)
        qFatal("A view was drawn outside any ThemeScope");
    return scope->theme();
}

const AppColors &AppColorsX::c(const QWidget *context)
{
    return ThemeScope::themeOf(context).colors();
}

} // namespace quillmar
