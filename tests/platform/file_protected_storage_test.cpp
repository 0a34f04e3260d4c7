/*
 * Checks the sealed store on disk: values survive a reopen, files are private to their owner, and
 * a damaged store is reported instead of replaced. The store consists of a data file and a key
 * file, and the tests look at both directly, by bytes, permissions or a snapshot of the folder.
 * After damage, reads and writes throw until keepAside() has moved the files to new names; the
 * next write then begins a new store. The last test lets two processes write to the same files at
 * once.
 */
#include "platform/file_preferences.h"
#include "platform/file_protected_storage.h"

#include "support/store_damage.h"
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
    // Built from the path of home, so it has to be declared after it.
    FileProtectedStorage storage{home.filePath(QStringLiteral("store"))};

    QByteArray sealedBytes() const
    {
        QFile file(storage.dataPath());
        // EXPECT and not ASSERT, because a fatal assertion can be used only in functions that
        // return void.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    void replaceSealedBytes(const QByteArray &bytes) const
    {
        QFile file(storage.dataPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file is flushed and closed when it goes out of scope, so the store sees the new
        // bytes once this returns.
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
    // Removing a key that was never stored is allowed and does not throw.
    storage.remove(QStringLiteral("missing"));

    FileProtectedStorage reopened(home.filePath(QStringLiteral("store")));
    EXPECT_EQ(reopened.read(QStringLiteral("deployments_v1")), QStringLiteral("[{\"id\":\"ä\"}]"));
    EXPECT_EQ(reopened.read(QStringLiteral("app_lock_v1")), QStringLiteral("{\"v\":1}"));
    reopened.remove(QStringLiteral("app_lock_v1"));
    // The first object sees the removal made through the second, so it does not answer from values
    // it remembered.
    EXPECT_EQ(storage.read(QStringLiteral("app_lock_v1")), std::nullopt);
}

// The registry writes its list again at every start: once that rewrote the file and waited for
// the disk each time.
TEST_F(FileProtectedStorageTest, AValueWrittenAgainUnchangedLeavesTheFileAsItIs)
{
    storage.write(QStringLiteral("deployments_v1"), QStringLiteral("[]"));
    const QByteArray sealed = sealedBytes();   // sealed afresh, with a new nonce, by every write
    storage.write(QStringLiteral("deployments_v1"), QStringLiteral("[]"));
    // As each write would seal with a new nonce, equal bytes mean that the file was not written
    // again, not merely that it holds the same value.
    EXPECT_EQ(sealedBytes(), sealed);
    storage.write(QStringLiteral("deployments_v1"), QStringLiteral("[{}]"));
    EXPECT_NE(sealedBytes(), sealed);
    EXPECT_EQ(storage.read(QStringLiteral("deployments_v1")), QStringLiteral("[{}]"));
}

TEST_F(FileProtectedStorageTest, FilesAreOwnerOnlyAndHoldNoValueInTheClear)
{
    storage.write(QStringLiteral("secret"), QStringLiteral("JBFHX9CSUMMI2IFV"));
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    for (const QString &path : {storage.dataPath(), storage.keyPath()}) {
        SCOPED_TRACE(path.toStdString());
        // Qt reports the rights of the current user next to those of the owner. Without masking
        // them the comparison would fail although the file mode is right.
        const auto permissions = QFileInfo(path).permissions()
            & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);   // the user's bits mirror the owner's
        EXPECT_EQ(permissions, ownerOnly);
    }
    EXPECT_FALSE(sealedBytes().contains("JBFHX9CSUMMI2IFV"));
    // The name of a key is hidden as well as its value.
    EXPECT_FALSE(sealedBytes().contains("secret"));
}

// Each damage once read as an empty store, which the next write replaced and whose key it made
// anew: nothing of what was stored could be had back.
TEST(ProtectedStoreOnDisk, ADamagedOrUnreadableStoreIsReportedAndNeverWrittenOver)
{
    using quillmar::platform::PlatformError;
    using quillmar::platform::StoreCondition;
    for (const auto &damage : quillmar::test::storeDamages()) {
        SCOPED_TRACE(damage.name);
        quillmar::test::TempHome home;
        const QString folder = home.filePath(QStringLiteral("store"));
        FileProtectedStorage storage(folder);
        storage.write(QStringLiteral("k"), QStringLiteral("value"));
        damage.apply(storage.dataPath(), storage.keyPath());
        // Taken after the damage, as the state that the failing calls below must leave untouched.
        const auto spoilt = quillmar::test::folderSnapshot(folder);

        const auto found = storage.check();
        EXPECT_EQ(found.condition, damage.makes);
        EXPECT_FALSE(found.files.isEmpty());
        EXPECT_THROW(storage.read(QStringLiteral("k")), PlatformError);
        // A key that was never stored throws too: nullopt would claim knowledge of a store that
        // cannot be read.
        EXPECT_THROW(storage.read(QStringLiteral("never stored")), PlatformError);
        EXPECT_THROW(storage.write(QStringLiteral("k2"), QStringLiteral("fresh")), PlatformError);
        EXPECT_THROW(storage.remove(QStringLiteral("k")), PlatformError);
        EXPECT_EQ(quillmar::test::folderSnapshot(folder), spoilt) << "nothing written, moved or made anew";

        // A store that may not be read can still be whole, so it is not moved. Once access is
        // restored, the old value is there again.
        if (damage.makes == StoreCondition::unreadable) {
            EXPECT_EQ(storage.keepAside(), QStringList()) << "a file that may not be read is left where it is";
            EXPECT_EQ(quillmar::test::folderSnapshot(folder), spoilt);
            quillmar::test::restoreUnreadable(storage.dataPath());
            EXPECT_EQ(storage.check().condition, StoreCondition::readable);
            EXPECT_EQ(storage.read(QStringLiteral("k")), QStringLiteral("value"));
            continue;
        }

        // Kept beside, byte for byte, under new names; then a new store begins.
        const QStringList kept = storage.keepAside();
        // The returned paths match found.files one for one and in the same order, which the loop
        // below relies on when it compares by index.
        ASSERT_EQ(kept.size(), found.files.size());
        for (int i = 0; i < kept.size(); ++i) {
            SCOPED_TRACE(kept[i].toStdString());
            EXPECT_TRUE(kept[i].startsWith(found.files[i] + QStringLiteral(".damaged-")));
            EXPECT_FALSE(QFileInfo::exists(found.files[i]));
            // The snapshot maps file names to contents, so this compares the moved file with its
            // bytes from before the move.
            EXPECT_EQ(quillmar::test::folderSnapshot(folder).at(QFileInfo(kept[i]).fileName()),
                      spoilt.at(QFileInfo(found.files[i]).fileName()));
        }
        EXPECT_EQ(storage.check().condition, StoreCondition::absent);
        storage.write(QStringLiteral("k2"), QStringLiteral("fresh"));
        EXPECT_EQ(storage.check().condition, StoreCondition::readable);
        EXPECT_EQ(storage.read(QStringLiteral("k2")), QStringLiteral("fresh"));
        // The old value lives on in the kept copy alone; the new store does not take it over.
        EXPECT_EQ(storage.read(QStringLiteral("k")), std::nullopt);
    }
}

TEST_F(FileProtectedStorageTest, NothingStoredIsANewStoreWhoseMissingKeysReadQuietly)
{
    using quillmar::platform::StoreCondition;
    EXPECT_EQ(storage.check().condition, StoreCondition::absent);
    EXPECT_EQ(storage.read(QStringLiteral("k")), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(storage.dataPath())) << "a read makes nothing";
    // With nothing stored there is nothing to move, so the list is empty.
    EXPECT_EQ(storage.keepAside(), QStringList());

    storage.write(QStringLiteral("k"), QStringLiteral("value"));
    storage.remove(QStringLiteral("k"));
    // Removing the last key does not bring back the absent state; check() tells an empty store
    // from one that was never written.
    EXPECT_EQ(storage.check().condition, StoreCondition::readable) << "an emptied store is still a store";
    EXPECT_EQ(storage.read(QStringLiteral("k")), std::nullopt);
}

TEST_F(FileProtectedStorageTest, AKeptCopyIsNeverReplacedByALaterOne)
{
    storage.write(QStringLiteral("k"), QStringLiteral("first"));
    // Bytes the store cannot open, while its key file stays as it was.
    replaceSealedBytes(QByteArrayLiteral("spoilt once"));
    const QStringList first = storage.keepAside();
    storage.write(QStringLiteral("k"), QStringLiteral("second"));
    replaceSealedBytes(QByteArrayLiteral("spoilt twice"));
    const QStringList second = storage.keepAside();

    // Two paths each time: first the data file, whose bytes are compared below, then the key file.
    // The intact key moves too, since the copy could not be opened without it.
    ASSERT_EQ(first.size(), 2);
    ASSERT_EQ(second.size(), 2);
    for (const auto &[path, bytes] : {std::pair{first[0], QByteArrayLiteral("spoilt once")},
                                      std::pair{second[0], QByteArrayLiteral("spoilt twice")}}) {
        QFile kept(path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(kept.readAll(), bytes);
    }
    // Different names show that the second call did not replace the key kept by the first.
    EXPECT_NE(first[1], second[1]);
    EXPECT_TRUE(QFileInfo::exists(first[1]) && QFileInfo::exists(second[1])) << "each copy keeps its own key";
}

namespace {

// Two processes at once, each writing its own keys into the same per-user file.
void writeFromTwoProcesses(const QString &kind, const QString &target, int count)
{
    QProcess first;
    QProcess second;
    // start() does not wait for the program to finish, so both helpers run at the same time. The
    // letters "a" and "b" keep their keys apart, so a missing key means a lost write and not an
    // overwritten one.
    first.start(QStringLiteral(STORAGE_WRITER_HELPER), {kind, target, QStringLiteral("a"), QString::number(count)});
    second.start(QStringLiteral(STORAGE_WRITER_HELPER), {kind, target, QStringLiteral("b"), QString::number(count)});
    for (QProcess *process : {&first, &second}) {
        // Waits up to a minute for each helper, and a non-zero exit code shows what it wrote to
        // stderr.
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

    // Opened after both helpers have ended, so the counts below are taken from the final files.
    FileProtectedStorage storage(folder);
    quillmar::platform::FilePreferences preferences(preferencesPath);
    int storedKeys = 0;
    int preferenceKeys = 0;
    for (const char *prefix : {"a", "b"}) {
        for (int n = 0; n < count; ++n) {
            const QString key = QLatin1String(prefix) + QString::number(n);
            // Each comparison adds 1 when it holds. A lost key reads as nullopt, which equals no
            // value and adds 0; the keys run from a0 to a99 and from b0 to b99.
            storedKeys += storage.read(key) == QStringLiteral("value of ") + key;
            preferenceKeys += preferences.getInt(key) == n;
        }
    }
    // Two writers with 100 keys each.
    EXPECT_EQ(storedKeys, 200);
    EXPECT_EQ(preferenceKeys, 200);
}

} // namespace
