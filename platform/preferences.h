#pragma once

#include "platform_error.h"

#include <QString>

#include <optional>

namespace quillmar::platform {

// A small per-user store of strings, integers and booleans. A value read as another type
// than it was stored reads as absent. Every operation throws PlatformError when the store
// cannot be read or written.
class Preferences {
public:
    virtual ~Preferences() = default;

    virtual std::optional<QString> getString(const QString &key) = 0;
    virtual std::optional<qint64> getInt(const QString &key) = 0;
    virtual std::optional<bool> getBool(const QString &key) = 0;

    virtual void setString(const QString &key, const QString &value) = 0;
    virtual void setInt(const QString &key, qint64 value) = 0;
    virtual void setBool(const QString &key, bool value) = 0;
    virtual void remove(const QString &key) = 0;
};

} // namespace quillmar::platform
