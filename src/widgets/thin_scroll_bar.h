#pragma once

class QScrollArea;

namespace quillmar {

// A scroll area of the screens: no frame, no background of its own, and a thin grey bar in
// place of the platform's scroll bar, which does not follow the themes. The area takes no focus
// itself and brings a control that takes the focus into view. While the bar shows it lies in the
// right margin of the content's layout, so that the content's column keeps its width and place.
void styleScrollArea(QScrollArea &area);

// The width the bar takes beside the viewport while it shows.
constexpr int thinScrollBarWidth = 8;

} // namespace quillmar
