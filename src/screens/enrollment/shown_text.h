#pragma once

#include <QString>

namespace quillmar {

// Text from a server, a link or the clipboard as a screen shows it: without the Unicode
// bidirectional controls that could make a name disguise a host or an address.
QString shownText(const QString &outside);

} // namespace quillmar
