#pragma once

#include <QColor>

class QPainter;
class QPainterPath;

namespace quillmar {

struct AppColors;

// The mark of the keyboard focus on a control: an accent outline along the inside of its shape,
// as a focused field is outlined. On a control filled with the accent itself, a white line
// inside the outline keeps it apart from the fill.
namespace FocusRing {

constexpr qreal width = 2;

enum class Fill { plain, accent };

void paint(QPainter &painter, const QPainterPath &shape, const AppColors &colors, Fill fill = Fill::plain);

} // namespace FocusRing

} // namespace quillmar
