#pragma once

#include "key_storage_object.h"
#include "key_storage_providers.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillmar::host {

// The current user's persisted P-256 signing keys, by name, in the first provider that can hold
// them (the TPM, else software). Every operation opens what it needs, answers a record and frees
// every handle before it returns; nothing throws and nothing is kept between calls.

using Bytes = std::vector<std::uint8_t>;

struct KeyResult {
    bool ok = false;        // the key exists and its public point was exported
    bool missing = false;   // the key exists in no provider
    Bytes xy;               // X then Y, 32 bytes each, big-endian
    std::string storage;    // "hardware" or "software", set whenever a key was opened or created
    std::string error;      // empty unless a step failed
};

struct SignResult {
    bool ok = false;
    bool missing = false;
    Bytes signature;   // r then s, big-endian
    std::string error;
};

struct OpenedDeviceKey {
    KeyStatus status;
    KeyStorageObject key;
    std::u16string provider;
};

struct PublicXy {
    bool ok = false;
    Bytes xy;
    std::string error;
};

inline const std::u16string kPlatformCryptoProvider = u"Microsoft Platform Crypto Provider";
inline const std::u16string kSoftwareKeyStorageProvider = u"Microsoft Software Key Storage Provider";

bool IsKeyNotFound(KeyStatus status);

OpenedDeviceKey OpenDeviceKey(KeyStorageProviders &providers, const std::u16string &name);
KeyResult LookupDeviceKey(KeyStorageProviders &providers, const std::u16string &name);
KeyResult EnsureDeviceKey(KeyStorageProviders &providers, const std::u16string &name);
PublicXy ExportPublicXy(KeyStorageProviders &providers, KeyStorageProviders::Handle key);
SignResult SignDigest(KeyStorageProviders &providers, const std::u16string &name, const Bytes &digest);
// True also when no provider has the key.
bool DeleteDeviceKey(KeyStorageProviders &providers, const std::u16string &name);

} // namespace quillmar::host
