/*
 * Reads single members of parsed JSON objects and turns optional values back into JSON. Lookups by
 * key go through member(), which folds a non-object, an absent key and an explicit null into one
 * nullptr. The readers then differ in how they treat a value of another type: the lenient ones
 * give nothing, the typed ones throw. Numbers share fromNumber(), which refuses what does not fit
 * a qint64 instead of wrapping it.
 */
#include "api/json_readers.h"

#include <cmath>
#include <limits>

namespace quillmar::json {

namespace {

const Json *member(const Json &object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    // Points into the caller's object, so it holds only while that object lives unchanged.
    return &*found;
}

[[noreturn]] void wrongType(std::string_view key, const char *expected, const Json &value)
{
    throw JsonTypeError("\"" + std::string(key) + "\" must be " + expected + ", not " + value.type_name());
}

std::optional<qint64> truncate(double value)
{
    // 2.7 becomes 2 and -2.7 becomes -2. NaN fails both comparisons below, so the negated test
    // turns it away too.
    const double whole = std::trunc(value);
    // Both bounds are exact doubles; anything outside them does not fit.
    if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0))
        return std::nullopt;
    return static_cast<qint64>(whole);
}

std::optional<qint64> fromNumber(const Json &value)
{
    if (value.is_number_integer()) {
        // The parser stores non-negative integers as unsigned, and is_number_integer() covers
        // those as well. Without this test 9223372036854775808 would come out negative.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return value.get<qint64>();
    }
    return truncate(value.get<double>());
}

std::optional<qint64> decimal(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // toLongLong tolerates surrounding spaces; a decimal text has none.
    if (!ok || text.isEmpty() || text.front().isSpace() || text.back().isSpace())
        return std::nullopt;
    return value;
}

} // namespace

QString toQString(const Json &text)
{
    // The caller must have checked that the value is a string, as get_ref throws otherwise.
    // Passing the size keeps embedded NUL characters.
    const auto &utf8 = text.get_ref<const std::string &>();
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

std::string toStd(const QString &text)
{
    return text.toStdString();
}

std::optional<QString> lenientText(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    const QString trimmed = toQString(*value).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<qint64> lenientInt(const Json &value)
{
    if (value.is_number())
        return fromNumber(value);
    // Texts are stricter than numbers: the number 7.5 gives 7, the text "7.5" gives nothing.
    if (value.is_string())
        return decimal(toQString(value));
    return std::nullopt;
}

std::optional<qint64> lenientInt(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    return value ? lenientInt(*value) : std::nullopt;
}

std::optional<QDateTime> lenientTime(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    const QString text = toQString(*value);
    if (text.isEmpty())
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    // An offset in the text is taken into account: 12:00+02:00 becomes 10:00 UTC.
    return parsed.toUTC();
}

std::optional<QString> text(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        wrongType(key, "a text", *value);
    return toQString(*value);
}

std::optional<bool> boolean(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        wrongType(key, "a boolean", *value);
    return value->get<bool>();
}

std::optional<qint64> truncatedNumber(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number())
        wrongType(key, "a number", *value);
    // A number that does not fit throws here, where lenientInt() would quietly give nothing.
    const auto number = fromNumber(*value);
    if (!number)
        throw JsonTypeError("\"" + std::string(key) + "\" is out of range");
    return number;
}

const Json *objectMember(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    return value && value->is_object() ? value : nullptr;
}

const Json *arrayMember(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    return value && value->is_array() ? value : nullptr;
}

QString writtenAsText(const Json &value)
{
    if (value.is_string())
        return toQString(value);
    return QString::fromStdString(value.dump());
}

Json timeToJson(const std::optional<QDateTime> &time)
{
    if (!time)
        return nullptr;
    return time->toUTC().toString(Qt::ISODateWithMs).toStdString();
}

Json optionalText(const std::optional<QString> &text)
{
    // Both branches are spelled as Json because the conditional needs one common type.
    return text ? Json(text->toStdString()) : Json(nullptr);
}

Json optionalInt(const std::optional<qint64> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

} // namespace quillmar::json
