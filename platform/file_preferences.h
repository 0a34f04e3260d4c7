#pragma once

#include "preferences.h"

#include <QString>

#include <nlohmann/json.hpp>

namespace quillmar::platform {

// Preferences in one per-user JSON file, which keeps each value's type
// (an INI file would read every value back as text).
class FilePreferences final : public Preferences {
public:
    // The file defaults to preferences.json in the user's config folder.
    explicit FilePreferences(QString path = {});

    std::optional<QString> getString(const QString &key) override;
    std::optional<qint64> getInt(const QString &key) override;
    std::optional<bool> getBool(const QString &key) override;

    void setString(const QString &key, const QString &value) override;
    void setInt(const QString &key, qint64 value) override;
    void setBool(const QString &key, bool value) override;
    void remove(const QString &key) override;

    const QString &path() const { return m_path; }

private:
    nlohmann::ordered_json load() const;
    void save(const nlohmann::ordered_json &values) const;
    void set(const QString &key, nlohmann::ordered_json value);

    QString m_path;
};

} // namespace quillmar::platform
