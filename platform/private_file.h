#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quillmar::platform {

// Reads a whole file: std::nullopt when it does not exist; throws PlatformError when it
// exists but cannot be read.
std::optional<QByteArray> readWholeFile(const QString &path);

// Replaces a file atomically with owner-only access (0600): a crash mid-write leaves the
// earlier contents. Throws PlatformError on failure.
void writePrivateFile(const QString &path, const QByteArray &contents);

} // namespace quillmar::platform
