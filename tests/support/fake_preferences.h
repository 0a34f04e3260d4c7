/*
 * Keeps settings in one hash whose entries remember which of three types was written; the typed
 * getters share one read helper and the setters one write helper. A test can fill or inspect the
 * hash directly and flip the two failure flags between calls, and a call made to fail throws
 * before it touches the hash.
 */
#pragma once

#include "platform/preferences.h"

#include <QHash>

#include <variant>

namespace quillmar::test {

// Preferences in memory that keep each value's type; reads and writes can be made to fail.
class FakePreferences final : public platform::Preferences {
public:
    using Value = std::variant<QString, qint64, bool>;

    std::optional<QString> getString(const QString &key) override { return get<QString>(key); }
    std::optional<qint64> getInt(const QString &key) override { return get<qint64>(key); }
    std::optional<bool> getBool(const QString &key) override { return get<bool>(key); }

    void setString(const QString &key, const QString &value) override { set(key, value); }
    void setInt(const QString &key, qint64 value) override { set(key, value); }
    void setBool(const QString &key, bool value) override { set(key, value); }
    void remove(const QString &key) override
    {
        if (failWrites)
            throw platform::PlatformError("remove failed");
        values.remove(key);
    }

    QHash<QString, Value> values;
    bool failReads = false;
    bool failWrites = false;

private:
    template<typename T> std::optional<T> get(const QString &key)
    {
        if (failReads)
            throw platform::PlatformError("read failed");
        const auto found = values.constFind(key);
        // A missing key and a value of another type look the same to the caller: after setInt,
        // getString on that key gives nullopt, not the number as text.
        if (found == values.cend() || !std::holds_alternative<T>(*found))
            return std::nullopt;
        return std::get<T>(*found);
    }

    void set(const QString &key, Value value)
    {
        if (failWrites)
            throw platform::PlatformError("write failed");
        values.insert(key, std::move(value));
    }
};

} // namespace quillmar::test
