#include "encodable_value.h"

namespace quillmar::engine {

std::optional<std::int64_t> EncodableValue::toInt64() const
{
    if (const auto *small = getIf<std::int32_t>())
        return *small;
    if (const auto *large = getIf<std::int64_t>())
        return *large;
    return std::nullopt;
}

const EncodableValue *EncodableValue::find(const QString &key) const
{
    const auto *map = getIf<EncodableMap>();
    if (!map)
        return nullptr;
    for (const auto &[name, value] : *map) {
        if (name == key)
            return &value;
    }
    return nullptr;
}

} // namespace quillmar::engine
