#pragma once

#include "protected_storage.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

namespace quillmar::platform {

// All values in one owner-only file, sealed with AES-256-GCM under a random per-user key
// kept in a second owner-only file. A file that fails to open under the key reads as empty.
class FileProtectedStorage final : public ProtectedStorage {
public:
    // The folder defaults to the user's data folder.
    explicit FileProtectedStorage(QString directory = {});

    std::optional<QString> read(const QString &key) override;
    void write(const QString &key, const QString &value) override;
    void remove(const QString &key) override;

    QString dataPath() const;
    QString keyPath() const;

private:
    std::optional<QByteArray> loadKey() const;
    QByteArray loadOrCreateKey() const;
    nlohmann::ordered_json loadValues() const;
    void saveValues(const nlohmann::ordered_json &values) const;

    QString m_directory;
};

} // namespace quillmar::platform
