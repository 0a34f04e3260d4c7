#pragma once

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string_view>

namespace quillmar {

using Json = nlohmann::ordered_json;

// A member of a server record had another JSON type than the record allows; the whole
// record fails to read.
class JsonTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A body that should have been JSON did not decode.
class JsonFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Readers of one member of a JSON object. The lenient ones never fail; the typed ones
// accept their type, null or absence and throw JsonTypeError for anything else.
namespace json {

// A text, trimmed; empty or not a text gives nothing.
std::optional<QString> lenientText(const Json &object, std::string_view key);
// An integer, a number truncated toward zero or a decimal text.
std::optional<qint64> lenientInt(const Json &object, std::string_view key);
std::optional<qint64> lenientInt(const Json &value);
// An ISO 8601 text, converted to UTC.
std::optional<QDateTime> lenientTime(const Json &object, std::string_view key);

std::optional<QString> text(const Json &object, std::string_view key);
std::optional<bool> boolean(const Json &object, std::string_view key);
// A number, truncated toward zero.
std::optional<qint64> truncatedNumber(const Json &object, std::string_view key);

// The member when it is an object or an array, else nullptr; never fails.
const Json *objectMember(const Json &object, std::string_view key);
const Json *arrayMember(const Json &object, std::string_view key);

// A text as is, anything else as its JSON text ("3", "true").
QString writtenAsText(const Json &value);

QString toQString(const Json &text);
std::string toStd(const QString &text);
// UTC with milliseconds, as records write their times.
Json timeToJson(const std::optional<QDateTime> &time);
Json optionalText(const std::optional<QString> &text);
Json optionalInt(const std::optional<qint64> &value);

} // namespace json

} // namespace quillmar
