#pragma once

#include "platform_error.h"

#include <QString>

#include <optional>

namespace quillmar::platform {

// Per-user string values under string keys, protected at rest.
// Every operation throws PlatformError when the store cannot be read or written.
class ProtectedStorage {
public:
    virtual ~ProtectedStorage() = default;

    virtual std::optional<QString> read(const QString &key) = 0;
    virtual void write(const QString &key, const QString &value) = 0;
    virtual void remove(const QString &key) = 0;
};

} // namespace quillmar::platform
