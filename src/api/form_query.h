#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace quillmar {

// The first value of a query key, form-decoded: percent escapes decoded and "+" read as a
// space (QUrlQuery leaves "+" alone). Nothing when the key is absent.
std::optional<QString> formQueryValue(const QUrl &url, const QString &key);

} // namespace quillmar
