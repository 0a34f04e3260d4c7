#include "file_protected_storage.h"

#include "aes_gcm.h"
#include "file_change_lock.h"
#include "private_file.h"
#include "secret_wipe.h"
#include "user_paths.h"

#include <QDir>

#include <openssl/rand.h>

namespace quillmar::platform {
namespace {

// Binds the sealed contents to this file format.
const QByteArray kAssociatedData = QByteArrayLiteral("quillmar-protected-storage-v1");

} // namespace

FileProtectedStorage::FileProtectedStorage(QString directory)
    : m_directory(directory.isEmpty() ? userDataDirectory() : std::move(directory))
{
}

QString FileProtectedStorage::dataPath() const
{
    return QDir(m_directory).filePath(QStringLiteral("protected_storage.bin"));
}

QString FileProtectedStorage::keyPath() const
{
    return QDir(m_directory).filePath(QStringLiteral("protected_storage.key"));
}

std::optional<QString> FileProtectedStorage::read(const QString &key)
{
    const auto values = loadValues();
    const auto found = values.find(key.toStdString());
    if (found == values.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

void FileProtectedStorage::write(const QString &key, const QString &value)
{
    const FileChangeLock lock(dataPath());
    auto values = loadValues();
    values[key.toStdString()] = value.toStdString();
    saveValues(values);
}

void FileProtectedStorage::remove(const QString &key)
{
    const FileChangeLock lock(dataPath());
    auto values = loadValues();
    if (values.erase(key.toStdString()) > 0)
        saveValues(values);
}

std::optional<QByteArray> FileProtectedStorage::loadKey() const
{
    auto key = readWholeFile(keyPath());
    if (!key || key->size() != AesGcm::kKeySize)
        return std::nullopt;
    return key;
}

QByteArray FileProtectedStorage::loadOrCreateKey() const
{
    if (auto key = loadKey())
        return *key;
    QByteArray key(AesGcm::kKeySize, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), AesGcm::kKeySize) != 1)
        throw PlatformError("no random bytes for the protection key");
    writePrivateFile(keyPath(), key);
    return key;
}

nlohmann::ordered_json FileProtectedStorage::loadValues() const
{
    const auto sealed = readWholeFile(dataPath());
    auto key = loadKey();
    if (!sealed || !key)
        return nlohmann::ordered_json::object();
    const Wiped protectionKey(std::move(*key));
    auto opened = AesGcm::open(*protectionKey, *sealed, kAssociatedData);
    if (!opened)
        return nlohmann::ordered_json::object();
    const Wiped plaintext(std::move(*opened));
    auto values = nlohmann::ordered_json::parse(plaintext->constBegin(), plaintext->constEnd(), nullptr, false);
    if (!values.is_object())
        return nlohmann::ordered_json::object();
    return values;
}

void FileProtectedStorage::saveValues(const nlohmann::ordered_json &values) const
{
    const Wiped key(loadOrCreateKey());
    const Wiped plaintext(QByteArray::fromStdString(values.dump()));
    writePrivateFile(dataPath(), AesGcm::seal(*key, *plaintext, kAssociatedData));
}

} // namespace quillmar::platform
