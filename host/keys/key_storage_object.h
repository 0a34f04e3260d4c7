#pragma once

#include "key_storage_providers.h"

#include <utility>

namespace quillmar::host {

// Owns one open provider or key handle and frees it when it goes.
class KeyStorageObject {
public:
    explicit KeyStorageObject(KeyStorageProviders &providers) : m_providers(&providers) {}
    ~KeyStorageObject() { reset(); }

    KeyStorageObject(KeyStorageObject &&other) noexcept
        : m_providers(other.m_providers), m_handle(std::exchange(other.m_handle, 0))
    {
    }
    KeyStorageObject &operator=(KeyStorageObject &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_providers = other.m_providers;
            m_handle = std::exchange(other.m_handle, 0);
        }
        return *this;
    }

    KeyStorageProviders::Handle get() const { return m_handle; }
    explicit operator bool() const { return m_handle != 0; }

    // For an operation that opens an object into this one.
    KeyStorageProviders::Handle &out()
    {
        reset();
        return m_handle;
    }

    // Gives up ownership without freeing: for a handle a provider has already released.
    void release() { m_handle = 0; }

    void reset()
    {
        if (m_handle != 0)
            m_providers->freeObject(std::exchange(m_handle, 0));
    }

private:
    KeyStorageProviders *m_providers;
    KeyStorageProviders::Handle m_handle = 0;
};

} // namespace quillmar::host
