/*
 * Turns each key operation into one NCrypt call and passes that call's status back unchanged.
 * NCrypt's own handles serve directly as the interface's handles, so there is no table or lock
 * here and all state lives in NCrypt. A new key goes through create, setProperty and finalizeKey
 * in that order before it can sign or be exported. Each handle that was opened ends in freeObject,
 * or in a deleteKey that succeeds.
 */
#include "ncrypt_key_storage_providers.h"

#include <windows.h>

#include <ncrypt.h>

namespace quillmar::host {
namespace {

// The cast in wide() reads the same buffer as wchar_t, which holds only where both types are 2
// bytes, as on Windows.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "NCrypt takes UTF-16 texts");
// Handles pass between the two types without a cast, so a narrower one would cut them short.
static_assert(sizeof(NCRYPT_HANDLE) == sizeof(KeyStorageProviders::Handle));

// The result points into the given string and is valid only while that string lives unchanged.
// NCrypt reads up to the first null character, so a name with one inside would be cut there.
LPCWSTR wide(const std::u16string &text)
{
    return reinterpret_cast<LPCWSTR>(text.c_str());
}

// Both types are signed 32-bit, so the bits survive: 0x80090016 from NCrypt compares equal to
// kStatusBadKeyset.
KeyStatus statusOf(SECURITY_STATUS status)
{
    return static_cast<KeyStatus>(status);
}

// Per-user keys only (never NCRYPT_MACHINE_KEY_FLAG), and never a prompt.
constexpr DWORD kNoFlags = 0;
constexpr DWORD kNoLegacyKeySpec = 0;

} // namespace

KeyStatus NcryptKeyStorageProviders::openStorageProvider(const std::u16string &providerName, Handle &provider)
{
    // Starts at 0, so the caller gets a defined value even if the call fails without writing a
    // handle.
    NCRYPT_PROV_HANDLE opened = 0;
    const SECURITY_STATUS status = NCryptOpenStorageProvider(&opened, wide(providerName), kNoFlags);
    provider = opened;
    return statusOf(status);
}

KeyStatus NcryptKeyStorageProviders::openKey(Handle provider, const std::u16string &keyName, Handle &key)
{
    NCRYPT_KEY_HANDLE opened = 0;
    const SECURITY_STATUS status =
        NCryptOpenKey(provider, &opened, wide(keyName), kNoLegacyKeySpec, NCRYPT_SILENT_FLAG);
    key = opened;
    return statusOf(status);
}

KeyStatus NcryptKeyStorageProviders::createPersistedKey(Handle provider, const std::u16string &algorithm,
                                                        const std::u16string &keyName, Handle &key)
{
    NCRYPT_KEY_HANDLE created = 0;
    // Without an overwrite flag, NCrypt refuses a name that is already taken instead of replacing
    // its key.
    const SECURITY_STATUS status =
        NCryptCreatePersistedKey(provider, &created, wide(algorithm), wide(keyName), kNoLegacyKeySpec, kNoFlags);
    key = created;
    return statusOf(status);
}

KeyStatus NcryptKeyStorageProviders::setProperty(Handle key, const std::u16string &property, std::uint32_t value)
{
    // A local copy, because NCrypt takes a non-const pointer to the bytes; its size is the 4 bytes
    // a DWORD property needs.
    DWORD bytes = value;
    return statusOf(NCryptSetProperty(key, wide(property), reinterpret_cast<PBYTE>(&bytes), sizeof bytes, kNoFlags));
}

KeyStatus NcryptKeyStorageProviders::finalizeKey(Handle key)
{
    return statusOf(NCryptFinalizeKey(key, NCRYPT_SILENT_FLAG));
}

KeyStatus NcryptKeyStorageProviders::exportKey(Handle key, const std::u16string &blobType,
                                               std::span<std::uint8_t> output, std::uint32_t &written)
{
    DWORD result = 0;
    // An empty span becomes a null pointer, which makes NCrypt answer the size and write no data:
    // for a P-256 public blob, 8 + 2 * 32 = 72 bytes. The caller then calls again with a buffer of
    // that size.
    const SECURITY_STATUS status =
        NCryptExportKey(key, 0, wide(blobType), nullptr, output.empty() ? nullptr : output.data(),
                        static_cast<DWORD>(output.size()), &result, kNoFlags);
    written = result;
    return statusOf(status);
}

KeyStatus NcryptKeyStorageProviders::signHash(Handle key, std::span<const std::uint8_t> digest,
                                              std::span<std::uint8_t> signature, std::uint32_t &written)
{
    DWORD result = 0;
    // NCrypt does not write the digest; its parameter is merely not const.
    const SECURITY_STATUS status =
        NCryptSignHash(key, nullptr, const_cast<PBYTE>(digest.data()), static_cast<DWORD>(digest.size()),
                       signature.empty() ? nullptr : signature.data(), static_cast<DWORD>(signature.size()),
                       &result, NCRYPT_SILENT_FLAG);
    written = result;
    return statusOf(status);
}

KeyStatus NcryptKeyStorageProviders::deleteKey(Handle key)
{
    return statusOf(NCryptDeleteKey(key, kNoFlags));
}

KeyStatus NcryptKeyStorageProviders::freeObject(Handle object)
{
    return statusOf(NCryptFreeObject(object));
}

std::shared_ptr<KeyStorageProviders> CreatePlatformKeyStorageProviders()
{
    return std::make_shared<NcryptKeyStorageProviders>();
}

} // namespace quillmar::host
