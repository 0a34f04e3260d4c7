#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

namespace quillmar::engine {

class EncodableValue;

using EncodableList = std::vector<EncodableValue>;
// Keys keep their insertion order, as the wire carries them.
using EncodableMap = std::vector<std::pair<QString, EncodableValue>>;

// One value of the standard codec: null, booleans, 32- and 64-bit integers, doubles,
// strings, byte arrays, lists and maps with string keys.
class EncodableValue {
public:
    using Variant = std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, QString,
                                 QByteArray, EncodableList, EncodableMap>;

    EncodableValue() = default;
    EncodableValue(std::nullptr_t) {}
    EncodableValue(bool value) : m_value(value) {}
    EncodableValue(std::int32_t value) : m_value(value) {}
    EncodableValue(std::int64_t value) : m_value(value) {}
    EncodableValue(double value) : m_value(value) {}
    EncodableValue(QString value) : m_value(std::move(value)) {}
    EncodableValue(const char *utf8) : m_value(QString::fromUtf8(utf8)) {}
    EncodableValue(QByteArray value) : m_value(std::move(value)) {}
    EncodableValue(EncodableList value) : m_value(std::move(value)) {}
    EncodableValue(EncodableMap value) : m_value(std::move(value)) {}

    const Variant &variant() const { return m_value; }

    bool isNull() const { return std::holds_alternative<std::monostate>(m_value); }
    template<typename T> bool is() const { return std::holds_alternative<T>(m_value); }
    template<typename T> const T *getIf() const { return std::get_if<T>(&m_value); }

    // A map member by key, or nullptr when this is not a map or the key is absent.
    const EncodableValue *find(const QString &key) const;

    friend bool operator==(const EncodableValue &, const EncodableValue &) = default;

private:
    Variant m_value;
};

} // namespace quillmar::engine
