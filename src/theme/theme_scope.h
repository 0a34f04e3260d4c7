#pragma once

#include "theme/app_theme.h"

#include <QObject>
#include <QVariantAnimation>

#include <functional>

class QWidget;

namespace quillmar {

// Holds the theme of every widget under its host. A change of theme is animated over 200 ms:
// the colour set (and with it the palette) switches whole at the half-way point, never blending.
// Widgets below repaint through the palette change that each switch sends down the tree.
class ThemeScope : public QObject {
    Q_OBJECT

public:
    static constexpr int changeDurationMs = 200;

    // Told of a view drawn outside any scope.
    using OutsideScopeHandler = std::function<void(const QWidget *view)>;

    ThemeScope(QWidget *host, const AppTheme &theme);
    ~ThemeScope() override;

    // The nearest scope at or above `context`, or null.
    static ThemeScope *of(const QWidget *context);
    // The theme shown above `context`. Every view lives under a ThemeScope; one that doesn't is a
    // programming error, which must not end a person's program: it is logged once and the view
    // takes the theme of the latest scope made (the program's), or the dark one when there is
    // none. A test program fails instead, through `setOutsideScopeHandler`.
    static const AppTheme &themeOf(const QWidget *context);
    // Replaces the log line above (an empty handler brings it back); answers the handler before.
    static OutsideScopeHandler setOutsideScopeHandler(OutsideScopeHandler handler);

    // The theme shown now.
    const AppTheme &theme() const { return m_shown; }

    void setTheme(const AppTheme &theme, bool animated = true);

signals:
    void changed();

private:
    void show(const AppTheme &theme);

    QWidget *m_host;
    AppTheme m_shown;
    AppTheme m_from;
    AppTheme m_target;
    QVariantAnimation m_change;
};

namespace AppColorsX {

// The colour set of the theme above `context`.
const AppColors &c(const QWidget *context);

} // namespace AppColorsX

} // namespace quillmar
