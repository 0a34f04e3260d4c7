/*
 * Turns a JSON value into text in protected storage and back. Both readers go through readValue()
 * and then check the type, so a wrong type looks the same as nothing stored.
 */
#include "state/secure_json_store.h"

namespace quillmar {

SecureJsonStore::SecureJsonStore(platform::ProtectedStorage &storage, QString key)
    : m_storage(storage), m_key(std::move(key))
{
}

void SecureJsonStore::write(const nlohmann::ordered_json &value)
{
    try {
        // Only null and empty containers delete the key; a scalar such as 0 or false is stored.
        if (value.is_null() || ((value.is_array() || value.is_object()) && value.empty()))
            m_storage.remove(m_key);
        else
            m_storage.write(m_key, QString::fromStdString(value.dump()));
    } catch (const std::exception &) {
        // Dropped by design: callers keep their state in memory and write again later.
    }
}

nlohmann::ordered_json SecureJsonStore::readValue() const
{
    try {
        const auto text = m_storage.read(m_key);
        if (!text)
            return nullptr;
        // With exceptions off, malformed text parses to a discarded value, which is neither object
        // nor array, so both readers come out empty.
        return nlohmann::ordered_json::parse(text->toStdString(), nullptr, false);
    } catch (const std::exception &) {
        return nullptr;
    }
}

nlohmann::ordered_json SecureJsonStore::readMap() const
{
    auto value = readValue();
    return value.is_object() ? value : nlohmann::ordered_json();
}

std::vector<nlohmann::ordered_json> SecureJsonStore::readList() const
{
    std::vector<nlohmann::ordered_json> objects;
    const auto value = readValue();
    if (!value.is_array())
        return objects;
    for (const auto &element : value) {
        if (element.is_object())
            objects.push_back(element);
    }
    return objects;
}

} // namespace quillmar
