#pragma once

#include <QString>

namespace quillmar {

// A text from a server or a payload as it may be shown: without the Unicode bidirectional
// controls (U+202A to U+202E, U+2066 to U+2069), so a name cannot disguise what follows it.
QString outsideText(const QString &text);

} // namespace quillmar
