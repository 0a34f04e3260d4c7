/*
 * Reads and writes typed values in one JSON object on disk, with nothing cached between calls.
 * Each getter loads the whole file and answers nothing for a missing key or a value of another
 * type. A change takes the FileChangeLock before it loads, and holds it until the save is done, so
 * it builds on the latest contents; getters take no lock.
 */
#include "file_preferences.h"

#include "file_change_lock.h"
#include "private_file.h"
#include "user_paths.h"

#include <QDir>

namespace quillmar::platform {

FilePreferences::FilePreferences(QString path)
    : m_path(path.isEmpty() ? QDir(userConfigDirectory()).filePath(QStringLiteral("preferences.json"))
                            : std::move(path))
{
}

std::optional<QString> FilePreferences::getString(const QString &key)
{
    const auto values = load();
    const auto found = values.find(key.toStdString());
    if (found == values.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

std::optional<qint64> FilePreferences::getInt(const QString &key)
{
    const auto values = load();
    const auto found = values.find(key.toStdString());
    // A stored 3 passes, but 3.0 is a floating-point number in JSON and answers nothing.
    if (found == values.end() || !found->is_number_integer())
        return std::nullopt;
    return found->get<qint64>();
}

std::optional<bool> FilePreferences::getBool(const QString &key)
{
    const auto values = load();
    const auto found = values.find(key.toStdString());
    if (found == values.end() || !found->is_boolean())
        return std::nullopt;
    return found->get<bool>();
}

void FilePreferences::setString(const QString &key, const QString &value)
{
    set(key, value.toStdString());
}

void FilePreferences::setInt(const QString &key, qint64 value)
{
    set(key, value);
}

void FilePreferences::setBool(const QString &key, bool value)
{
    set(key, value);
}

void FilePreferences::remove(const QString &key)
{
    const FileChangeLock lock(m_path);
    auto values = load();
    // erase() returns how many entries went, so removing an absent key leaves the file untouched.
    if (values.erase(key.toStdString()) > 0)
        save(values);
}

nlohmann::ordered_json FilePreferences::load() const
{
    const auto contents = readWholeFile(m_path);
    if (!contents)
        return nlohmann::ordered_json::object();
    // The last argument makes bad JSON yield a discarded value instead of an exception. That is no
    // object either, so it throws below; treating it as empty would let the next set() replace the
    // whole file.
    auto values = nlohmann::ordered_json::parse(contents->constBegin(), contents->constEnd(), nullptr, false);
    if (!values.is_object())
        throw PlatformError("the preferences file is not readable");
    return values;
}

void FilePreferences::save(const nlohmann::ordered_json &values) const
{
    writePrivateFile(m_path, QByteArray::fromStdString(values.dump(2)));
}

void FilePreferences::set(const QString &key, nlohmann::ordered_json value)
{
    const FileChangeLock lock(m_path);
    auto values = load();
    values[key.toStdString()] = std::move(value);
    save(values);
}

} // namespace quillmar::platform
