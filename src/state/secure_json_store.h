#pragma once

#include "platform/protected_storage.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <vector>

namespace quillmar {

// One JSON value under one protected-storage key. It never reports a failure: a read that
// fails yields nothing and a write that fails is dropped.
class SecureJsonStore {
public:
    SecureJsonStore(platform::ProtectedStorage &storage, QString key);

    const QString &key() const { return m_key; }

    // Null, an empty list or an empty map deletes the key.
    void write(const nlohmann::ordered_json &value);
    // The stored object, or null when nothing readable is stored.
    nlohmann::ordered_json readMap() const;
    // The objects of the stored list in order; other elements are dropped.
    std::vector<nlohmann::ordered_json> readList() const;

private:
    nlohmann::ordered_json readValue() const;

    platform::ProtectedStorage &m_storage;
    QString m_key;
};

} // namespace quillmar
