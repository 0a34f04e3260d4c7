#pragma once

#include "theme/theme_scope.h"

#include <QImage>
#include <QTest>
#include <QWidget>

#include <optional>
#include <ostream>

// Shows colours in failure messages as #AARRGGBB.
inline void PrintTo(const QColor &colour, std::ostream *out)
{
    *out << colour.name(QColor::HexArgb).toStdString();
}

namespace quillmar::test {

// A shown window under a ThemeScope, to place components in.
class ThemedHost {
public:
    explicit ThemedHost(const AppTheme &theme = AppTheme::dark(), QSize size = {480, 640}) : m_scope(&m_window, theme)
    {
        m_window.resize(size);
        m_window.setAutoFillBackground(true);
        m_window.show();
    }

    QWidget &window() { return m_window; }

    // Makes the window the active one, so that its widgets can take the keyboard focus.
    [[nodiscard]] bool activate()
    {
        m_window.activateWindow();
        return QTest::qWaitForWindowActive(&m_window);
    }
    ThemeScope &scope() { return m_scope; }
    const AppColors &colors() const { return m_scope.theme().colors(); }

    // Puts `widget` at the top left of the window at its preferred size.
    template<typename Widget>
    Widget *place(Widget *widget, std::optional<QSize> size = std::nullopt)
    {
        widget->setParent(&m_window);
        widget->resize(size.value_or(widget->sizeHint()));
        widget->show();
        return widget;
    }

private:
    QWidget m_window;
    ThemeScope m_scope;
};

// The colour of one pixel of what `widget` shows.
inline QColor pixelOf(QWidget &widget, QPoint at)
{
    return widget.grab().toImage().pixelColor(at);
}

// `over` painted at `opacity` over the opaque `under`, as 8-bit channels.
inline QColor blended(const QColor &over, const QColor &under, qreal opacity)
{
    const qreal a = over.alphaF() * opacity;
    return QColor::fromRgbF(over.redF() * a + under.redF() * (1 - a), over.greenF() * a + under.greenF() * (1 - a),
                            over.blueF() * a + under.blueF() * (1 - a));
}

// Colours equal to within `tolerance` per 8-bit channel (antialiasing and rounding).
inline bool near(const QColor &a, const QColor &b, int tolerance = 2)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance && qAbs(a.alpha() - b.alpha()) <= tolerance;
}

} // namespace quillmar::test
