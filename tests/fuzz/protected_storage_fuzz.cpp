// The protected-storage file as found on disk: sealed bytes, and what they may open to.
#include "platform/aes_gcm.h"
#include "platform/file_protected_storage.h"
#include "platform/platform_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

using namespace quillmar::platform;

namespace {

// A folder with a key, made once for the whole run.
FileProtectedStorage &storage()
{
    static QTemporaryDir folder;
    static FileProtectedStorage storage(folder.path());
    static const bool keyed = (storage.write(QStringLiteral("k"), QStringLiteral("v")), true);
    Q_UNUSED(keyed);
    return storage;
}

void replace(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    FileProtectedStorage &store = storage();
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    QFile keyFile(store.keyPath());
    if (!keyFile.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = keyFile.readAll();
    // The first byte chooses: the file's bytes as they are, or a sealed text of any content.
    replace(store.dataPath(), data[0] & 1 ? AesGcm::seal(key, rest, QByteArrayLiteral("quillmar-protected-storage-v1")) : rest);
    store.check();
    try {
        store.read(QStringLiteral("k"));
    } catch (const PlatformError &) {
    }
    return 0;
}
