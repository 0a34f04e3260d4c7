#pragma once

#include <QString>
#include <QUrl>

namespace quillmar {

// The base URL of a parsed address: lower-case scheme and host (an IPv6 address in
// brackets), the port only when it is not the scheme's default, the path without trailing
// "/", and no user, query or fragment.
QString normalizedBaseUrl(const QUrl &url);
// The same for a typed or stored text; throws FormatError when it is no URL.
QString normalizedBaseUrl(const QString &text);

} // namespace quillmar
