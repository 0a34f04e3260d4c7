/*
 * Each damage is a callback that spoils a store's data file or key file in place, paired with the
 * condition the store should report. The callbacks share small helpers that read and rewrite whole
 * files. The unreadable case moves the data file aside instead, so it must be undone with the
 * restore function before the original bytes can be read again. A folder snapshot taken before and
 * after an action shows whether it changed anything on disk.
 */
#include "support/store_damage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace quillmar::test {
namespace {

// EXPECT is used because a fatal ASSERT cannot return from a function that yields a value. A
// failed open is recorded and gives empty bytes.
QByteArray contents(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// A failed ASSERT leaves only this helper, so its caller carries on.
void replace(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QString setAsideName(const QString &dataPath)
{
    return dataPath + QStringLiteral(".unreadable-in-test");
}

} // namespace

const std::vector<StoreDamage> &storeDamages()
{
    using platform::StoreCondition;
    static const std::vector<StoreDamage> damages = {
        {"truncated", StoreCondition::damaged,
         [](const QString &data, const QString &) {
             const QByteArray bytes = contents(data);
             replace(data, bytes.left(bytes.size() / 2));
         }},
        {"random bytes", StoreCondition::damaged,
         [](const QString &data, const QString &) {
             QByteArray bytes(contents(data).size(), Qt::Uninitialized);
             QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
             replace(data, bytes);
         }},
        {"one flipped byte", StoreCondition::damaged,
         [](const QString &data, const QString &) {
             QByteArray bytes = contents(data);
             // Flips a single bit in the middle and keeps the length: in a 101-byte file, byte 50
             // changes from 0x41 to 0x61, say. The file must not be empty.
             bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x20);
             replace(data, bytes);
         }},
        {"key file deleted", StoreCondition::damaged,
         [](const QString &, const QString &key) { ASSERT_TRUE(QFile::remove(key)); }},
        {"key file shortened", StoreCondition::damaged,
         [](const QString &, const QString &key) { replace(key, contents(key).left(16)); }},
        {"store file unreadable", StoreCondition::unreadable,
         [](const QString &data, const QString &) {
             // The rename comes first because the folder needs the name the file had.
             ASSERT_TRUE(QFile::rename(data, setAsideName(data)));
             ASSERT_TRUE(QDir().mkdir(data));
         }},
    };
    return damages;
}

void restoreUnreadable(const QString &dataPath)
{
    // Only an empty folder can be removed, and the rename does not overwrite, so the folder has to
    // go first.
    ASSERT_TRUE(QDir().rmdir(dataPath));
    ASSERT_TRUE(QFile::rename(setAsideName(dataPath), dataPath));
}

std::map<QString, QByteArray> folderSnapshot(const QString &folder)
{
    std::map<QString, QByteArray> entries;
    const QDir root(folder);
    // Hidden and System bring in dot files and broken links, which would otherwise go unnoticed.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        entries[root.relativeFilePath(path)] = it.fileInfo().isDir() ? QByteArrayLiteral("<folder>") : contents(path);
    }
    return entries;
}

} // namespace quillmar::test
