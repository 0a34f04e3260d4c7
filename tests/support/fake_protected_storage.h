#pragma once

#include "platform/protected_storage.h"

#include <QHash>

namespace quillmar::test {

// Protected storage in memory; reads and writes can be made to fail.
class FakeProtectedStorage final : public platform::ProtectedStorage {
public:
    std::optional<QString> read(const QString &key) override
    {
        ++reads;
        if (failReads)
            throw platform::PlatformError("read failed");
        const auto found = values.constFind(key);
        return found == values.cend() ? std::nullopt : std::optional(*found);
    }

    void write(const QString &key, const QString &value) override
    {
        ++writes;
        if (failWrites)
            throw platform::PlatformError("write failed");
        values.insert(key, value);
    }

    void remove(const QString &key) override
    {
        if (failWrites)
            throw platform::PlatformError("remove failed");
        values.remove(key);
    }

    QHash<QString, QString> values;
    bool failReads = false;
    bool failWrites = false;
    int reads = 0;
    int writes = 0;
};

} // namespace quillmar::test
