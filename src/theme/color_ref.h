#pragma once

#include "theme/app_colors.h"

#include <optional>
#include <variant>

namespace quillmar {

// A colour as a view names it: a token of the current set (so it follows theme changes) or a
// fixed value, optionally with its alpha replaced.
class ColorRef {
public:
    using Token = QColor AppColors::*;

    ColorRef(Token token) : m_source(token) {}
    ColorRef(const QColor &fixed) : m_source(fixed) {}
    ColorRef(Qt::GlobalColor fixed) : m_source(QColor(fixed)) {}

    // The colour with its alpha set to `opacity` (0 to 1), as a token "at 40% opacity".
    ColorRef withOpacity(qreal opacity) const
    {
        ColorRef copy = *this;
        copy.m_opacity = opacity;
        return copy;
    }

    QColor resolve(const AppColors &colors) const
    {
        QColor colour = std::holds_alternative<Token>(m_source) ? colors.*std::get<Token>(m_source)
                                                                : std::get<QColor>(m_source);
        if (m_opacity)
            colour.setAlpha(qRound(255.0 * *m_opacity));
        return colour;
    }

    bool operator==(const ColorRef &) const = default;

private:
    std::variant<Token, QColor> m_source;
    std::optional<qreal> m_opacity;
};

} // namespace quillmar
