#pragma once

class QWidget;

namespace quillmar {

// A row holding `content` centred, as wide as the row allows up to 420. The row owns it.
QWidget *centredColumn(QWidget *content);

} // namespace quillmar
