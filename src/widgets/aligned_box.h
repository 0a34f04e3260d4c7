#pragma once

#include <Qt>

class QWidget;

namespace quillmar {

// `inner` in a box of its own, without margins, placed by `alignment`: a layout can then give
// the box the room of the line while `inner` keeps its natural size.
QWidget *alignedBox(QWidget *inner, Qt::Alignment alignment);

} // namespace quillmar
