#pragma once

#include "platform/protected_storage.h"

#include <QHash>

#include <utility>

namespace quillmar::test {

// Protected storage in memory; reads and writes can be made to fail, and the store as a whole
// can be found unreadable or damaged, which then fails them too.
class FakeProtectedStorage final : public platform::ProtectedStorage {
public:
    std::optional<QString> read(const QString &key) override
    {
        ++reads;
        if (failReads || !usable())
            throw platform::PlatformError("read failed");
        const auto found = values.constFind(key);
        return found == values.cend() ? std::nullopt : std::optional(*found);
    }

    void write(const QString &key, const QString &value) override
    {
        ++writes;
        if (failWrites || !usable())
            throw platform::PlatformError("write failed");
        values.insert(key, value);
    }

    void remove(const QString &key) override
    {
        if (failWrites || !usable())
            throw platform::PlatformError("remove failed");
        values.remove(key);
    }

    platform::StoreCheck check() override { return found; }

    // A damaged store's values go with its files: what is left is a new, empty store.
    QStringList keepAside() override
    {
        if (failKeepAside)
            throw platform::PlatformError("cannot move the files");
        if (found.condition != platform::StoreCondition::damaged)
            return {};
        values.clear();
        keptAside += found.files;
        QStringList kept;
        for (const QString &file : std::exchange(found, {platform::StoreCondition::absent, {}}).files)
            kept.append(file + QStringLiteral(".damaged"));
        return kept;
    }

    bool usable() const
    {
        return found.condition == platform::StoreCondition::absent || found.condition == platform::StoreCondition::readable;
    }

    QHash<QString, QString> values;
    bool failReads = false;
    bool failWrites = false;
    platform::StoreCheck found{platform::StoreCondition::readable, {}};
    bool failKeepAside = false;
    QStringList keptAside;
    int reads = 0;
    int writes = 0;
};

} // namespace quillmar::test
