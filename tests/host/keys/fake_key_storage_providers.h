/*
 * Imitates a hardware and a software key storage provider, with a result for each step that a test
 * can set. Callers work through handles: they open a provider, open or create a key in it,
 * finalise a created key before exporting or signing with it, and then free or delete the handle.
 * One table maps each handle to an object that points to its provider, whose statuses, keys and
 * data decide the answer. A mutex guards the steps, but tests set the provider fields and hooks
 * directly, so that belongs before the calls start.
 */
#pragma once

#include "keys/device_key_store.h"
#include "keys/key_storage_providers.h"

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace quillmar::test {

// An ECCPUBLICBLOB of a P-256 point whose X bytes are all `x` and Y bytes all `y`.
inline host::Bytes p256PublicBlob(std::uint8_t x, std::uint8_t y)
{
    // Starts with all 72 bytes set to `y`. The header then covers bytes 0 to 7 and `x` covers 8 to
    // 39, which leaves `y` in 40 to 71.
    host::Bytes blob(8 + 64, y);
    const std::uint8_t header[] = {0x45, 0x43, 0x53, 0x31, 32, 0, 0, 0};
    std::copy(std::begin(header), std::end(header), blob.begin());
    std::fill_n(blob.begin() + 8, 32, x);
    return blob;
}

// Key storage providers in memory: a status for each provider and step, keys by name, and a
// table of open handles that shows leaks and double frees. Usable from any thread.
class FakeKeyStorageProviders final : public host::KeyStorageProviders {
public:
    using KeyStatus = host::KeyStatus;

    // With the defaults every step succeeds, except opening a name that is not there. Setting a
    // status makes that step return it.
    struct Provider {
        KeyStatus open = host::kStatusSuccess;
        KeyStatus keyMissing = host::kStatusBadKeyset;   // opening a name the provider lacks
        KeyStatus openKey = host::kStatusSuccess;        // opening a name it has
        KeyStatus create = host::kStatusSuccess;
        KeyStatus finalize = host::kStatusSuccess;
        // Exporting and signing each take two calls, one for the size and one for the data, so
        // each call has its own status.
        KeyStatus exportSize = host::kStatusSuccess;
        KeyStatus exportBlob = host::kStatusSuccess;
        KeyStatus signSize = host::kStatusSuccess;
        KeyStatus sign = host::kStatusSuccess;
        KeyStatus remove = host::kStatusSuccess;

        std::set<std::u16string> keys{};
        host::Bytes blob = p256PublicBlob(0x11, 0x22);
        // Separate from the real length of `signature`, so a test can make the announced size and
        // the delivered size differ.
        std::uint32_t signatureSizeAnswer = 64;   // what the size query answers
        host::Bytes signature = host::Bytes(64, 0x5A);
        // Counts successful creations, whether or not the key is finalised later.
        int creates = 0;
    };

    Provider hardware;
    Provider software;

    // Called before the step, outside the fake's lock, with the key name.
    std::function<void(const std::u16string &)> onOpenKey;
    std::function<void(const std::u16string &)> onCreate;

    int providerOpens() const
    {
        const std::lock_guard lock(m_mutex);
        return m_providerOpens;
    }
    int openHandles() const
    {
        const std::lock_guard lock(m_mutex);
        // Counts provider and key handles together.
        return int(m_objects.size());
    }
    int badFrees() const
    {
        const std::lock_guard lock(m_mutex);
        return m_badFrees;
    }
    std::vector<std::pair<std::u16string, std::uint32_t>> properties() const
    {
        const std::lock_guard lock(m_mutex);
        return m_properties;
    }

    KeyStatus openStorageProvider(const std::u16string &providerName, Handle &provider) override
    {
        const std::lock_guard lock(m_mutex);
        // Counted before any check, so failed attempts are included and zero means that no
        // provider was even asked for.
        ++m_providerOpens;
        // The providers' names as Windows knows them: a renamed one would find no provider there.
        Provider *named = providerName == u"Microsoft Platform Crypto Provider"       ? &hardware
            : providerName == u"Microsoft Software Key Storage Provider" ? &software
                                                                         : nullptr;
        if (!named)
            return host::kStatusProviderMissing;
        if (named->open != host::kStatusSuccess)
            return named->open;
        provider = add({named, true, {}, false});
        return host::kStatusSuccess;
    }

    KeyStatus openKey(Handle provider, const std::u16string &keyName, Handle &key) override
    {
        if (onOpenKey)
            onOpenKey(keyName);
        const std::lock_guard lock(m_mutex);
        Provider *owner = providerOf(provider);
        if (!owner)
            return host::kStatusInvalidHandle;
        // A missing name is decided first, so the `openKey` status applies only to names the
        // provider has.
        if (!owner->keys.contains(keyName))
            return owner->keyMissing;
        if (owner->openKey != host::kStatusSuccess)
            return owner->openKey;
        // A stored key counts as finalised, so it can be used at once.
        key = add({owner, false, keyName, true});
        return host::kStatusSuccess;
    }

    KeyStatus createPersistedKey(Handle provider, const std::u16string &algorithm, const std::u16string &keyName,
                                 Handle &key) override
    {
        if (onCreate)
            onCreate(keyName);
        const std::lock_guard lock(m_mutex);
        Provider *owner = providerOf(provider);
        if (!owner)
            return host::kStatusInvalidHandle;
        if (algorithm != u"ECDSA_P256")
            return host::kStatusNotSupported;
        if (owner->create != host::kStatusSuccess)
            return owner->create;
        ++owner->creates;
        // The name is not stored until the key is finalised, so two callers can hold unfinished
        // keys of the same name. The first to finalise wins.
        key = add({owner, false, keyName, false});
        return host::kStatusSuccess;
    }

    KeyStatus setProperty(Handle key, const std::u16string &property, std::uint32_t value) override
    {
        const std::lock_guard lock(m_mutex);
        if (!m_objects.contains(key))
            return host::kStatusInvalidHandle;
        m_properties.emplace_back(property, value);
        return host::kStatusSuccess;
    }

    // Like the real providers, refuses to finalise a name that exists by now.
    KeyStatus finalizeKey(Handle key) override
    {
        const std::lock_guard lock(m_mutex);
        Object *object = keyObject(key);
        if (!object)
            return host::kStatusInvalidHandle;
        if (object->owner->finalize != host::kStatusSuccess)
            return object->owner->finalize;
        if (object->owner->keys.contains(object->keyName))
            return host::kStatusExists;
        object->owner->keys.insert(object->keyName);
        object->finalized = true;
        return host::kStatusSuccess;
    }

    KeyStatus exportKey(Handle key, const std::u16string &blobType, std::span<std::uint8_t> output,
                        std::uint32_t &written) override
    {
        const std::lock_guard lock(m_mutex);
        const Object *object = keyObject(key);
        // A created key cannot be exported before it is finalised.
        if (!object || !object->finalized)
            return host::kStatusInvalidHandle;
        if (blobType != u"ECCPUBLICBLOB")
            return host::kStatusNotSupported;
        const Provider &owner = *object->owner;
        // An empty span is a size query. The size, 72 by default, is written even when the status
        // set for this step is a failure.
        if (output.empty()) {
            written = std::uint32_t(owner.blob.size());
            return owner.exportSize;
        }
        if (owner.exportBlob != host::kStatusSuccess)
            return owner.exportBlob;
        // A short buffer gets as much as fits and still reports success: 10 bytes of room gives 10
        // bytes written.
        written = std::uint32_t(std::min(owner.blob.size(), output.size()));
        std::copy_n(owner.blob.begin(), written, output.begin());
        return host::kStatusSuccess;
    }

    // The hash is ignored, so the signature is the same fixed bytes for every input. Tests can
    // check that it is passed on, not that it is valid.
    KeyStatus signHash(Handle key, std::span<const std::uint8_t>, std::span<std::uint8_t> signature,
                       std::uint32_t &written) override
    {
        const std::lock_guard lock(m_mutex);
        const Object *object = keyObject(key);
        if (!object || !object->finalized)
            return host::kStatusInvalidHandle;
        const Provider &owner = *object->owner;
        if (signature.empty()) {
            written = owner.signatureSizeAnswer;
            return owner.signSize;
        }
        if (owner.sign != host::kStatusSuccess)
            return owner.sign;
        written = std::uint32_t(std::min(owner.signature.size(), signature.size()));
        std::copy_n(owner.signature.begin(), written, signature.begin());
        return host::kStatusSuccess;
    }

    KeyStatus deleteKey(Handle key) override
    {
        const std::lock_guard lock(m_mutex);
        Object *object = keyObject(key);
        if (!object)
            return host::kStatusInvalidHandle;
        // On failure the handle stays open, and the caller still has to free it.
        if (object->owner->remove != host::kStatusSuccess)
            return object->owner->remove;
        // An unfinished key was never stored. Erasing its name could remove a key of the same name
        // that another caller had finalised.
        if (object->finalized)
            object->owner->keys.erase(object->keyName);
        // A successful delete uses up the handle, so freeing it afterwards counts as a bad free.
        m_objects.erase(key);
        return host::kStatusSuccess;
    }

    KeyStatus freeObject(Handle object) override
    {
        const std::lock_guard lock(m_mutex);
        // Handle numbers are not reused, so a second free of the same handle finds nothing and is
        // counted.
        if (m_objects.erase(object) == 1)
            return host::kStatusSuccess;
        ++m_badFrees;
        return host::kStatusInvalidHandle;
    }

private:
    struct Object {
        // Points to `hardware` or `software` of the same fake, so it stays valid as long as the
        // fake does.
        Provider *owner;
        bool isProvider;
        std::u16string keyName;
        bool finalized;
    };

    // The caller must hold the mutex, as for the two lookups below; they do not lock it
    // themselves, because it is not recursive.
    Handle add(Object object)
    {
        const Handle handle = m_nextHandle++;
        m_objects.emplace(handle, std::move(object));
        return handle;
    }

    Provider *providerOf(Handle provider)
    {
        const auto found = m_objects.find(provider);
        return found != m_objects.end() && found->second.isProvider ? found->second.owner : nullptr;
    }

    // Returns null for unknown handles and for provider handles. The pointer goes straight into
    // the table and is valid until that entry is erased.
    Object *keyObject(Handle key)
    {
        const auto found = m_objects.find(key);
        return found != m_objects.end() && !found->second.isProvider ? &found->second : nullptr;
    }

    mutable std::mutex m_mutex;
    std::map<Handle, Object> m_objects;
    Handle m_nextHandle = 0x100;
    int m_providerOpens = 0;
    int m_badFrees = 0;
    std::vector<std::pair<std::u16string, std::uint32_t>> m_properties;
};

} // namespace quillmar::test
