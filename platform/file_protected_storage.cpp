/*
 * Keeps string values as a JSON object sealed in one file under a key held in another. open()
 * reads both files and sorts what it finds into absent, readable, unreadable or damaged.
 * loadValues() turns the last two into exceptions, so write() and remove() stop before they could
 * save over a store they failed to read. Both hold the lock on the data path from load to save,
 * and keepAside() takes the same lock to move a damaged store out of the way.
 */
#include "file_protected_storage.h"

#include "aes_gcm.h"
#include "file_change_lock.h"
#include "platform_logging.h"
#include "private_file.h"
#include "secret_wipe.h"
#include "user_paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/rand.h>

namespace quillmar::platform {
namespace {

// Binds the sealed contents to this file format.
const QByteArray kAssociatedData = QByteArrayLiteral("quillmar-protected-storage-v1");

// The first name `path` plus `suffix` (then "-2", "-3", ...) that no file has yet.
QString freeName(const QString &path, const QString &suffix)
{
    QString name = path + suffix;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = path + suffix + QLatin1Char('-') + QString::number(n);
    return name;
}

} // namespace

// What the two files hold: how the store stands and, when it is readable, its values.
struct FileProtectedStorage::Opened {
    StoreCheck check;
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
};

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
    // Indexing adds a null for a new key, which is not a string, so a new key always goes on to be
    // saved.
    auto &stored = values[key.toStdString()];
    // A value written again unchanged costs no write to the disk: the registry does so at
    // every start.
    if (stored.is_string() && stored.get_ref<const std::string &>() == value.toStdString())
        return;
    stored = value.toStdString();
    saveValues(values);
}

void FileProtectedStorage::remove(const QString &key)
{
    const FileChangeLock lock(dataPath());
    auto values = loadValues();
    if (values.erase(key.toStdString()) > 0)
        saveValues(values);
}

StoreCheck FileProtectedStorage::check()
{
    StoreCheck found = open().check;
    if (found.condition == StoreCondition::unreadable)
        qCWarning(lcPlatform).noquote() << "the protected store cannot be opened:" << found.files.join(QStringLiteral(", "));
    else if (found.condition == StoreCondition::damaged)
        qCWarning(lcPlatform).noquote() << "the protected store does not open:" << found.files.join(QStringLiteral(", "));
    return found;
}

QStringList FileProtectedStorage::keepAside()
{
    const FileChangeLock lock(dataPath());
    // The state is judged again under the lock, because another process may have moved or replaced
    // the store since the caller's check(). An empty list means nothing was moved.
    if (open().check.condition != StoreCondition::damaged)
        return {};
    // Both files go, so that a kept store is kept with the key it was sealed under.
    const QString suffix = QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QStringList kept;
    for (const QString &path : {dataPath(), keyPath()}) {
        // Either file can be missing here: a store without its key is damaged, and so is a key of
        // the wrong size without a store.
        if (!QFileInfo::exists(path))
            continue;
        const QString name = freeName(path, suffix);
        if (!QFile::rename(path, name))
            throw PlatformError("cannot move " + path.toStdString() + " aside");
        kept.append(name);
    }
    qCWarning(lcPlatform).noquote() << "the damaged protected store was kept as" << kept.join(QStringLiteral(", "));
    return kept;
}

FileProtectedStorage::Opened FileProtectedStorage::open() const
{
    std::optional<QByteArray> sealed;
    std::optional<QByteArray> key;
    QStringList unreadable;
    // A failed read is noted instead of ending the search, so both paths can be reported. A file
    // that cannot be read must not pass for one that is absent, or a new store could be written
    // over it.
    const auto readOrNote = [&unreadable](const QString &path, std::optional<QByteArray> &into) {
        try {
            into = readWholeFile(path);
        } catch (const PlatformError &) {
            unreadable.append(path);
        }
    };
    readOrNote(dataPath(), sealed);
    readOrNote(keyPath(), key);
    if (!unreadable.isEmpty())
        return {{StoreCondition::unreadable, unreadable}};

    const bool hasKey = key.has_value();
    const Wiped protectionKey(hasKey ? std::move(*key) : QByteArray());
    // A missing key became an empty array above, so its size of 0 fails this test just as a
    // cut-off key of 20 bytes does.
    const bool keyUsable = protectionKey->size() == AesGcm::kKeySize;
    // A key without a store holds nothing of the person's: a new store is sealed under it.
    if (!sealed) {
        // No key, or a lone 32-byte key, counts as absent; a lone key of another size is damaged,
        // and only the key file is listed.
        if (!hasKey || keyUsable)
            return {{StoreCondition::absent, {}}};
        return {{StoreCondition::damaged, {keyPath()}}};
    }

    Opened damaged{{StoreCondition::damaged, {dataPath()}}};
    if (hasKey)
        damaged.check.files.append(keyPath());
    if (!keyUsable)
        return damaged;
    auto opened = AesGcm::open(*protectionKey, *sealed, kAssociatedData);
    if (!opened)
        return damaged;
    const Wiped plaintext(std::move(*opened));
    auto values = nlohmann::ordered_json::parse(plaintext->constBegin(), plaintext->constEnd(), nullptr, false);
    // Contents that open under the key must still be a JSON object; a list or broken text counts
    // as damage.
    if (!values.is_object())
        return damaged;
    return {{StoreCondition::readable, {}}, std::move(values)};
}

nlohmann::ordered_json FileProtectedStorage::loadValues() const
{
    auto opened = open();
    switch (opened.check.condition) {
    case StoreCondition::absent:
    case StoreCondition::readable:
        // For an absent store this is the empty object that Opened starts with, so a first write()
        // needs no special case.
        return std::move(opened.values);
    case StoreCondition::unreadable:
        throw PlatformError("the protected store cannot be opened");
    case StoreCondition::damaged:
        break;
    }
    throw PlatformError("the protected store is damaged");
}

QByteArray FileProtectedStorage::loadOrCreateKey() const
{
    // Only called once the store has opened: a key file that is there is usable.
    if (auto key = readWholeFile(keyPath()))
        return *key;
    QByteArray key(AesGcm::kKeySize, Qt::Uninitialized);
    // The array starts uninitialised, so without this check a failed call could leave predictable
    // bytes as the key.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), AesGcm::kKeySize) != 1)
        throw PlatformError("no random bytes for the protection key");
    // The key reaches the disk before saveValues() writes anything sealed under it. If the program
    // ends in between, a lone usable key remains, which open() takes as absent; the other order
    // could leave a store that nothing opens.
    writePrivateFile(keyPath(), key);
    return key;
}

// The caller must hold the FileChangeLock: two processes saving a first value at once could
// otherwise each create a key, leaving the data sealed under the one that was replaced.
void FileProtectedStorage::saveValues(const nlohmann::ordered_json &values) const
{
    const Wiped key(loadOrCreateKey());
    const Wiped plaintext(QByteArray::fromStdString(values.dump()));
    writePrivateFile(dataPath(), AesGcm::seal(*key, *plaintext, kAssociatedData));
}

} // namespace quillmar::platform
