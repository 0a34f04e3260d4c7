#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <utility>

namespace quillmar {

// The noun with which texts name this device by its kind.
inline const QString deviceNoun = QStringLiteral("computer");

// A linear gradient whose ends are given in alignment coordinates: (-1, -1) is the top-left
// corner of the painted rectangle and (1, 1) its bottom-right corner.
struct AppGradient {
    QPointF begin{};
    QPointF end{};
    QList<std::pair<qreal, QColor>> stops{};

    // The gradient in the pixel coordinates of the rectangle it fills.
    QLinearGradient within(const QRectF &rect) const;
};

// `from` moved towards `to` by `t` (0 to 1) in every channel, alpha too: with both opaque, `to`
// laid over `from` at opacity `t`.
QColor mixColors(const QColor &from, const QColor &to, qreal t);

// The colour tokens of one appearance. There are exactly two sets, dark() and light().
struct AppColors {
    enum class Brightness { dark, light };

    Brightness brightness;
    QColor bg;
    QColor bgAlt;
    QColor card;
    QColor raised;
    QColor sheet;
    QColor inputFill;
    QColor sidebar;
    QColor divider;
    QColor border;
    QColor borderStrong;
    QColor text1;
    QColor text2;
    QColor text3;
    QColor text4;
    QColor accent;
    QColor accentDeep;
    QColor accentSoft;
    QColor accentText;
    QColor success;
    QColor successSoft;
    QColor danger;
    QColor dangerSoft;
    QColor warning;
    QColor warningSoft;
    QColor shimmerBase;
    QColor shimmerHighlight;
    QColor trackOff;

    static const AppColors &dark();
    static const AppColors &light();

    bool isDark() const { return brightness == Brightness::dark; }

    AppGradient accentGradient() const;
    AppGradient accentGradientDiagonal() const;

    // Tokens never blend: the set a theme change shows is `from` before the half-way point and
    // `to` from there on.
    static const AppColors &lerp(const AppColors &from, const AppColors &to, qreal t);

    bool operator==(const AppColors &) const = default;
};

} // namespace quillmar
