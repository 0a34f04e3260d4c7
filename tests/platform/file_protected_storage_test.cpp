#include "platform/file_preferences.h"
#include "platform/file_protected_storage.h"

#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>

using quillmar::platform::FileProtectedStorage;

namespace {

class FileProtectedStorageTest : public ::testing::Test {
protected:
    quillmar::test::TempHome home;
    FileProtectedStorage storage{home.filePath(QStringLiteral("store"))};

    QByteArray sealedBytes() const
    {
        QFile file(storage.dataPath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    void replaceSealedBytes(const QByteArray &bytes) const
    {
        QFile file(storage.dataPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
};

} // namespace

TEST_F(FileProtectedStorageTest, ValuesRoundTripAndSurviveAReopen)
{
    EXPECT_EQ(storage.read(QStringLiteral("deployments_v1")), std::nullopt);
    storage.write(QStringLiteral("deployments_v1"), QStringLiteral("[{\"id\":\"ä\"}]"));
    storage.write(QStringLiteral("app_lock_v1"), QStringLiteral("{}"));
    storage.write(QStringLiteral("app_lock_v1"), QStringLiteral("{\"v\":1}"));
    storage.remove(QStringLiteral("missing"));

    FileProtectedStorage reopened(home.filePath(QStringLiteral("store")));
    EXPECT_EQ(reopened.read(QStringLiteral("deployments_v1")), QStringLiteral("[{\"id\":\"ä\"}]"));
    EXPECT_EQ(reopened.read(QStringLiteral("app_lock_v1")), QStringLiteral("{\"v\":1}"));
    reopened.remove(QStringLiteral("app_lock_v1"));
    EXPECT_EQ(storage.read(QStringLiteral("app_lock_v1")), std::nullopt);
}

TEST_F(FileProtectedStorageTest, FilesAreOwnerOnlyAndHoldNoValueInTheClear)
{
    storage.write(QStringLiteral("secret"), QStringLiteral("JBSWY3DPEHPK3PXP"));
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    for (const QString &path : {storage.dataPath(), storage.keyPath()}) {
        SCOPED_TRACE(path.toStdString());
        const auto permissions = QFileInfo(path).permissions()
            & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);   // the user's bits mirror the owner's
        EXPECT_EQ(permissions, ownerOnly);
    }
    EXPECT_FALSE(sealedBytes().contains("JBSWY3DPEHPK3PXP"));
    EXPECT_FALSE(sealedBytes().contains("secret"));
}

TEST_F(FileProtectedStorageTest, ATamperedOrTruncatedFileReadsAsNothing)
{
    storage.write(QStringLiteral("k"), QStringLiteral("value"));
    const QByteArray original = sealedBytes();

    const struct {
        const char *why;
        QByteArray bytes;
    } cases[] = {
        {"one flipped byte", [&] { QByteArray b = original; b[b.size() / 2] = char(b[b.size() / 2] ^ 1); return b; }()},
        {"truncated", original.left(original.size() - 1)},
        {"shorter than a nonce", original.left(5)},
        {"empty", QByteArray()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        replaceSealedBytes(c.bytes);
        EXPECT_EQ(storage.read(QStringLiteral("k")), std::nullopt);
    }

    // A damaged file is replaced by the next write rather than blocking the store for good.
    storage.write(QStringLiteral("k2"), QStringLiteral("fresh"));
    EXPECT_EQ(storage.read(QStringLiteral("k2")), QStringLiteral("fresh"));
}

TEST_F(FileProtectedStorageTest, AFileSealedUnderAnotherKeyReadsAsNothing)
{
    storage.write(QStringLiteral("k"), QStringLiteral("value"));
    ASSERT_TRUE(QFile::remove(storage.keyPath()));
    EXPECT_EQ(storage.read(QStringLiteral("k")), std::nullopt);
}

namespace {

// Two processes at once, each writing its own keys into the same per-user file.
void writeFromTwoProcesses(const QString &kind, const QString &target, int count)
{
    QProcess first;
    QProcess second;
    first.start(QStringLiteral(STORAGE_WRITER_HELPER), {kind, target, QStringLiteral("a"), QString::number(count)});
    second.start(QStringLiteral(STORAGE_WRITER_HELPER), {kind, target, QStringLiteral("b"), QString::number(count)});
    for (QProcess *process : {&first, &second}) {
        ASSERT_TRUE(process->waitForFinished(60000));
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
    }
}

// Each change once re-read and replaced the file unlocked: two writers kept a fraction of their keys.
TEST(ProtectedFilesFromTwoProcesses, NoWriteIsLost)
{
    quillmar::test::TempHome home;
    constexpr int count = 100;
    const QString folder = home.filePath(QStringLiteral("store"));
    writeFromTwoProcesses(QStringLiteral("storage"), folder, count);
    const QString preferencesPath = home.filePath(QStringLiteral("preferences.json"));
    writeFromTwoProcesses(QStringLiteral("preferences"), preferencesPath, count);

    FileProtectedStorage storage(folder);
    quillmar::platform::FilePreferences preferences(preferencesPath);
    int storedKeys = 0;
    int preferenceKeys = 0;
    for (const char *prefix : {"a", "b"}) {
        for (int n = 0; n < count; ++n) {
            const QString key = QLatin1String(prefix) + QString::number(n);
            storedKeys += storage.read(key) == QStringLiteral("value of ") + key;
            preferenceKeys += preferences.getInt(key) == n;
        }
    }
    EXPECT_EQ(storedKeys, 200);
    EXPECT_EQ(preferenceKeys, 200);
}

} // namespace
