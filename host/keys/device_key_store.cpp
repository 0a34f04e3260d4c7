/*
 * Finds, makes, uses and deletes named signing keys through the provider interface, trying the
 * hardware provider before the software one. Lookup, signing and deletion start from
 * OpenDeviceKey, which returns the first key that opens; EnsureDeviceKey looks up first and
 * creates only when the key is reported missing. Public points and signatures are fetched in two
 * calls, one for the size and one for the bytes. No state is held here, so callers that may ensure
 * one name at the same time must take turns.
 */
#include "device_key_store.h"

#include "format_status.h"

#include <algorithm>
#include <array>

namespace quillmar::host {
namespace {

// The name is a reference to a header constant, so a row must not be built from a temporary
// string.
struct Provider {
    const std::u16string &name;
    const char *storage;
};

// Always tried in this order, so that a key is made in the TPM whenever the computer has one.
const std::array<Provider, 2> kProviders{{
    {kPlatformCryptoProvider, "hardware"},
    {kSoftwareKeyStorageProvider, "software"},
}};

constexpr std::size_t kDigestSize = 32;

// Built byte by byte, so the result depends on neither the machine's byte order nor alignment: 20
// 00 00 00 reads as 32.
std::uint32_t readLittleEndian32(const std::uint8_t *bytes)
{
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16
        | std::uint32_t(bytes[3]) << 24;
}

const char *storageOf(const std::u16string &providerName)
{
    return providerName == kPlatformCryptoProvider ? "hardware" : "software";
}

} // namespace

// Any other failure counts as a real error, which keeps EnsureDeviceKey from making a key over one
// that merely would not open.
bool IsKeyNotFound(KeyStatus status)
{
    return status == kStatusBadKeyset || status == kStatusFileNotFound || status == kStatusNoKey;
}

OpenedDeviceKey OpenDeviceKey(KeyStorageProviders &providers, const std::u16string &name)
{
    OpenedDeviceKey opened{kStatusSuccess, KeyStorageObject(providers), {}};
    for (const Provider &provider : kProviders) {
        // Freed at the end of each round, even when the key is returned, so a key handle has to
        // stay usable without its provider's handle.
        KeyStorageObject handle(providers);
        opened.status = providers.openStorageProvider(provider.name, handle.out());
        if (opened.status != kStatusSuccess)
            continue;
        opened.status = providers.openKey(handle.get(), name, opened.key.out());
        if (opened.status == kStatusSuccess) {
            opened.provider = provider.name;
            return opened;
        }
        opened.key.release();   // a failed open leaves no handle
    }
    // The status is the last provider's: if the platform provider is not ready and the software
    // one has no such key, the caller sees a missing key.
    return opened;
}

PublicXy ExportPublicXy(KeyStorageProviders &providers, KeyStorageProviders::Handle key)
{
    // An empty output span asks only for the size.
    std::uint32_t size = 0;
    KeyStatus status = providers.exportKey(key, kPublicBlobType, {}, size);
    if (status != kStatusSuccess)
        return {false, {}, FormatStatus("export", status)};

    Bytes blob(size, 0);
    std::uint32_t written = 0;
    status = providers.exportKey(key, kPublicBlobType, blob, written);
    if (status != kStatusSuccess)
        return {false, {}, FormatStatus("export", status)};

    // Bytes past the buffer are never read, even if the provider reports more than it was given
    // room for.
    const std::size_t length = std::min<std::size_t>(written, blob.size());
    // The length test comes first because both header reads rely on it: the magic is in bytes 0 to
    // 3, the coordinate size in bytes 4 to 7.
    if (length < kBlobHeaderSize + 2 * kCoordinateSize || readLittleEndian32(blob.data()) != kP256PublicMagic
        || readLittleEndian32(blob.data() + 4) != kCoordinateSize)
        return {false, {}, "export: not a P-256 key"};
    const auto point = blob.begin() + kBlobHeaderSize;
    return {true, Bytes(point, point + 2 * kCoordinateSize), {}};
}

KeyResult LookupDeviceKey(KeyStorageProviders &providers, const std::u16string &name)
{
    KeyResult result;
    const OpenedDeviceKey opened = OpenDeviceKey(providers, name);
    if (opened.status == kStatusSuccess) {
        auto exported = ExportPublicXy(providers, opened.key.get());
        result.ok = exported.ok;
        result.xy = std::move(exported.xy);
        result.error = std::move(exported.error);
        // Set even when the export failed, as the key was opened all the same.
        result.storage = storageOf(opened.provider);
    } else if (IsKeyNotFound(opened.status)) {
        result.missing = true;
    } else {
        result.error = FormatStatus("open", opened.status);
    }
    return result;
}

KeyResult EnsureDeviceKey(KeyStorageProviders &providers, const std::u16string &name)
{
    KeyResult found = LookupDeviceKey(providers, name);
    // Returns for a usable key and for an error alike; only a missing key goes on to creation.
    if (!found.missing)
        return found;

    std::string failures;
    for (const Provider &provider : kProviders) {
        KeyStorageObject handle(providers);
        KeyStatus status = providers.openStorageProvider(provider.name, handle.out());
        if (status != kStatusSuccess) {
            failures += FormatStatus(" provider", status);
            continue;
        }
        KeyStorageObject key(providers);
        status = providers.createPersistedKey(handle.get(), kAlgorithm, name, key.out());
        if (status != kStatusSuccess) {
            key.release();
            failures += FormatStatus(" create", status);
            continue;
        }
        // Best effort, as the providers apply their own defaults when a property is refused.
        providers.setProperty(key.get(), kKeyUsageProperty, kAllowSigningOnly);
        // Both properties go in before finalizeKey, since the file-backed providers refuse them on
        // a finished key.
        providers.setProperty(key.get(), kExportPolicyProperty, kNeverExportable);
        status = providers.finalizeKey(key.get());
        if (status != kStatusSuccess) {
            failures += FormatStatus(" finalize", status);
            // Leaves no half-made key behind; a deleted key takes its handle with it.
            if (providers.deleteKey(key.get()) == kStatusSuccess)
                key.release();
            continue;
        }

        // The key is persisted by now, so a failed export is reported and not retried: another
        // round would leave a second key of this name in the next provider.
        KeyResult created;
        auto exported = ExportPublicXy(providers, key.get());
        created.ok = exported.ok;
        created.xy = std::move(exported.xy);
        created.error = std::move(exported.error);
        created.storage = provider.storage;
        return created;
    }

    KeyResult failed;
    failed.error = "create failed:" + failures;
    return failed;
}

SignResult SignDigest(KeyStorageProviders &providers, const std::u16string &name, const Bytes &digest)
{
    SignResult result;
    if (digest.size() != kDigestSize) {
        result.error = "digest must be 32 bytes";
        return result;
    }

    const OpenedDeviceKey opened = OpenDeviceKey(providers, name);
    if (opened.status != kStatusSuccess) {
        if (IsKeyNotFound(opened.status))
            result.missing = true;
        else
            result.error = FormatStatus("open", opened.status);
        return result;
    }

    std::uint32_t size = 0;
    KeyStatus status = providers.signHash(opened.key.get(), digest, {}, size);
    if (status != kStatusSuccess) {
        result.error = FormatStatus("sign", status);
        return result;
    }
    Bytes signature(size, 0);
    std::uint32_t written = 0;
    status = providers.signHash(opened.key.get(), digest, signature, written);
    if (status != kStatusSuccess) {
        result.error = FormatStatus("sign", status);
        return result;
    }
    // The first call's size may be more than was needed, so the tail is cut to what was written.
    signature.resize(std::min<std::size_t>(written, signature.size()));
    result.signature = std::move(signature);
    result.ok = true;
    return result;
}

bool DeleteDeviceKey(KeyStorageProviders &providers, const std::u16string &name)
{
    OpenedDeviceKey opened = OpenDeviceKey(providers, name);
    if (opened.status == kStatusSuccess) {
        if (providers.deleteKey(opened.key.get()) != kStatusSuccess)
            return false;
        // The deletion took the handle along, so it must not be freed again; after a failed
        // deletion the destructor still frees it.
        opened.key.release();
        return true;
    }
    return IsKeyNotFound(opened.status);
}

} // namespace quillmar::host
