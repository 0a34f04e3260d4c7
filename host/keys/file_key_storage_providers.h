#pragma once

#include "key_storage_providers.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>

namespace quillmar::host {

// This machine's key storage providers: the TPM provider is absent, and the software provider
// keeps each persisted P-256 key in an owner-only file of its own, named by a hash of the key
// name so that no name can reach outside the folder. It answers the Windows statuses the
// device-key store relies on.
class FileKeyStorageProviders final : public KeyStorageProviders {
public:
    // The folder defaults to "device-keys" in the user's data folder.
    explicit FileKeyStorageProviders(QString directory = {});
    ~FileKeyStorageProviders() override;

    const QString &directory() const { return m_directory; }
    QString keyPath(const std::u16string &keyName) const;

    KeyStatus openStorageProvider(const std::u16string &providerName, Handle &provider) override;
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

private:
    struct Object;

    Handle add(std::unique_ptr<Object> object);
    Object *findKey(Handle key);
    bool isProvider(Handle provider) const;

    QString m_directory;
    // One lock for every call: it keeps the handle table whole and makes the check for an
    // existing key file and the writing of a new one a single step.
    std::mutex m_mutex;
    std::map<Handle, std::unique_ptr<Object>> m_objects;
    Handle m_nextHandle = 1;
};

} // namespace quillmar::host
