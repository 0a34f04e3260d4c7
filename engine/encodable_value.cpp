/*
 * Scans the map in insertion order, comparing keys exactly, so the first of several equal keys
 * wins.
 */
#include "encodable_value.h"

namespace quillmar::engine {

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
