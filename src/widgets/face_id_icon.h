#pragma once

#include "theme/color_ref.h"

#include <QWidget>

#include <optional>

namespace quillmar {

// The face-scan glyph that stands for verifying the user: four corner brackets around a face.
class FaceIdIcon : public QWidget {
    Q_OBJECT

public:
    // Stroke width none: 0.075 times the side.
    FaceIdIcon(qreal side, ColorRef colour, std::optional<qreal> strokeWidth = std::nullopt, QWidget *parent = nullptr);

    qreal strokeWidth() const { return m_strokeWidth.value_or(0.075 * m_side); }
    void setColour(ColorRef colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_side;
    ColorRef m_colour;
    std::optional<qreal> m_strokeWidth;
};

} // namespace quillmar
