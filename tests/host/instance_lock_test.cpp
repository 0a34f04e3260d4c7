#include "system/instance_lock.h"

#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <memory>

using quillmar::host::InstanceLock;

// The lock was once a file written with this process's details and synced to the disk at
// every start.
TEST(InstanceLock, HasOneHolderAtATimeWritesNothingAndIsFreeOnceItsHolderGoes)
{
    quillmar::test::TempHome home;
    const QString path = home.filePath(QStringLiteral("quillmar-links.lock"));
    auto first = std::make_unique<InstanceLock>(path.toStdU16String());
    ASSERT_TRUE(first->tryLock());
    EXPECT_TRUE(first->tryLock());   // held already
    InstanceLock second(path.toStdU16String());
    EXPECT_FALSE(second.tryLock());
    EXPECT_EQ(QFileInfo(path).size(), 0);

    first.reset();
    EXPECT_TRUE(second.tryLock());

    InstanceLock nowhere(home.filePath(QStringLiteral("missing/quillmar-links.lock")).toStdU16String());
    EXPECT_FALSE(nowhere.tryLock());
}
