#pragma once

#include "protected_storage.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

namespace quillmar::platform {

// All values in one owner-only file, sealed with AES-256-GCM under a random per-user key
// kept in a second owner-only file. A file that cannot be opened, or that does not open under
// the key, is never written over or made anew: the store reports it and waits.
class FileProtectedStorage final : public ProtectedStorage {
public:
    // The folder defaults to the user's data folder.
    explicit FileProtectedStorage(QString directory = {});

    std::optional<QString> read(const QString &key) override;
    void write(const QString &key, const QString &value) override;
    void remove(const QString &key) override;
    StoreCheck check() override;
    QStringList keepAside() override;

    QString dataPath() const;
    QString keyPath() const;

private:
    struct Opened;

    Opened open() const;
    nlohmann::ordered_json loadValues() const;
    QByteArray loadOrCreateKey() const;
    void saveValues(const nlohmann::ordered_json &values) const;

    QString m_directory;
};

} // namespace quillmar::platform
