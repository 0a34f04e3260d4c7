/*
 * Declares the implementation that hands each operation straight to NCrypt; it has no fields, so
 * it keeps no record of open handles and frees none when it is destroyed, which leaves that to the
 * callers.
 */
#pragma once

#include "key_storage_providers.h"

namespace quillmar::host {

// The current user's Windows key storage providers, through NCrypt.
class NcryptKeyStorageProviders final : public KeyStorageProviders {
public:
    KeyStatus openStorageProvider(const std::u16string &providerName, Handle &provider) override;
    // The provider handle reaches NCrypt without a check here, so it must be one that
    // openStorageProvider opened and nobody has freed yet.
    KeyStatus openKey(Handle provider, const std::u16string &keyName, Handle &key) override;
    KeyStatus createPersistedKey(Handle provider, const std::u16string &algorithm, const std::u16string &keyName,
                                 Handle &key) override;
    KeyStatus setProperty(Handle key, const std::u16string &property, std::uint32_t value) override;
    KeyStatus finalizeKey(Handle key) override;
    KeyStatus exportKey(Handle key, const std::u16string &blobType, std::span<std::uint8_t> output,
                        std::uint32_t &written) override;
    KeyStatus signHash(Handle key, std::span<const std::uint8_t> digest, std::span<std::uint8_t> signature,
                       std::uint32_t &written) override;
    KeyStatus deleteKey(Handle key) override;
    KeyStatus freeObject(Handle object) override;
};

} // namespace quillmar::host
