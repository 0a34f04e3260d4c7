#pragma once

#include "platform_error.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quillmar::platform {

// What the store as a whole holds, as found before anything is read from it or written to it.
enum class StoreCondition {
    absent,       // nothing is stored yet: a new installation
    readable,
    unreadable,   // a file of it exists but may not be opened; it is left as it is
    damaged,      // its files open but no longer give back what was stored; kept until set aside
};

struct StoreCheck {
    StoreCondition condition = StoreCondition::readable;
    // Unreadable: the files that cannot be opened. Damaged: the files that would be kept aside.
    QStringList files;
};

// Per-user string values under string keys, protected at rest.
// Every operation throws PlatformError when the store cannot be read or written. A store that
// is unreadable or damaged is never written over: reading and writing it throw until it can be
// read again or its files are kept aside.
class ProtectedStorage {
public:
    virtual ~ProtectedStorage() = default;

    virtual std::optional<QString> read(const QString &key) = 0;
    virtual void write(const QString &key, const QString &value) = 0;
    virtual void remove(const QString &key) = 0;

    // Never throws: a store that cannot be looked at is unreadable.
    virtual StoreCheck check() = 0;
    // Keeps the files of a damaged store beside it under names no earlier copy has, leaving no
    // store behind: the next write starts a new one. Answers the names the files are kept under;
    // nothing, and nothing moved, when the store is not damaged. Throws PlatformError when the
    // files cannot be moved.
    virtual QStringList keepAside() = 0;
};

} // namespace quillmar::platform
