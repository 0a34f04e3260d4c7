/*
 * Checks the preferences file by writing through one FilePreferences and reading through another,
 * and by giving it a file it cannot parse. Each test works in its own temporary home.
 */
#include "platform/file_preferences.h"

#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QFile>

using quillmar::platform::FilePreferences;
using quillmar::platform::PlatformError;

TEST(FilePreferences, KeepsEachValuesTypeAcrossAReopen)
{
    quillmar::test::TempHome home;
    const QString path = home.filePath(QStringLiteral("prefs/preferences.json"));
    {
        FilePreferences prefs(path);
        prefs.setInt(QStringLiteral("server_clock_offset_ms_v1"), -1500);
        prefs.setBool(QStringLiteral("quillmar_install_sentinel_v1"), true);
        prefs.setString(QStringLiteral("theme_mode_v1"), QStringLiteral("dark"));
        prefs.setString(QStringLiteral("gone"), QStringLiteral("x"));
        prefs.remove(QStringLiteral("gone"));
    }
    // The first object is gone by now, so these values can come from nowhere but the file. Its
    // folder "prefs" was not made by the test.
    FilePreferences prefs(path);
    EXPECT_EQ(prefs.getInt(QStringLiteral("server_clock_offset_ms_v1")), -1500);
    EXPECT_EQ(prefs.getBool(QStringLiteral("quillmar_install_sentinel_v1")), true);
    EXPECT_EQ(prefs.getString(QStringLiteral("theme_mode_v1")), QStringLiteral("dark"));
    EXPECT_EQ(prefs.getString(QStringLiteral("gone")), std::nullopt);
    // A value read as another type than it was stored reads as absent.
    EXPECT_EQ(prefs.getInt(QStringLiteral("theme_mode_v1")), std::nullopt);
    EXPECT_EQ(prefs.getString(QStringLiteral("server_clock_offset_ms_v1")), std::nullopt);
}

TEST(FilePreferences, ADamagedFileIsAnErrorNotAnEmptyStore)
{
    quillmar::test::TempHome home;
    const QString path = home.filePath(QStringLiteral("preferences.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // JSON cut off in the middle of "true", as an interrupted write might leave it.
    file.write("{\"quillmar_install_sentinel_v1\": tr");
    file.close();

    FilePreferences prefs(path);
    EXPECT_THROW(prefs.getBool(QStringLiteral("quillmar_install_sentinel_v1")), PlatformError);
    // Writing has to fail as well: starting again from an empty store would replace whatever the
    // damaged file still holds.
    EXPECT_THROW(prefs.setBool(QStringLiteral("x"), true), PlatformError);
}

TEST(FilePreferences, DefaultsToTheUsersConfigFolder)
{
    quillmar::test::TempHome home;
    FilePreferences prefs;
    // Without a path the location comes from the environment, which TempHome points at its own
    // folder.
    EXPECT_TRUE(prefs.path().startsWith(home.path()));
}
