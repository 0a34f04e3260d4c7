/*
 * Checks how the operating system's version is read from os-release style files and the program's
 * version from the Qt application object. Each record is written to a temporary folder and its
 * path handed to the constructor, so the machine's own record plays no part. Only the kernel
 * version comes from the running system.
 */
#include "platform/system_device_info.h"

#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>

using quillmar::platform::OsVersion;
using quillmar::platform::SystemDeviceInfo;
using quillmar::test::TempHome;

namespace {

QString writeFile(const TempHome &home, const QString &name, const QByteArray &contents)
{
    const QString path = home.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
    return path;
}

} // namespace

TEST(SystemDeviceInfo, ReadsTheOsVersionFromTheOsReleaseRecord)
{
    const QString kernel = QSysInfo::kernelVersion();
    // In the second case the file holds NAME="Fancy \"Quoted\" \$OS", which must come out as Fancy
    // "Quoted" $OS. In the third, BUILD_ID becomes displayVersion because there is no VERSION_ID;
    // buildNumber stays the kernel version even then.
    const struct {
        const char *why;
        QByteArray contents;
        OsVersion version;
    } cases[] = {
        {"a release",
         "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"
         "VERSION=\"12 (bookworm)\"\nID=debian\n",
         {QStringLiteral("Debian GNU/Linux"), QStringLiteral("12"), kernel}},
        {"shell quoting, comments and blank lines",
         "# made by hand\n\nNAME=\"Fancy \\\"Quoted\\\" \\$OS\"\nVERSION_ID='24.04'\n  BUILD_ID=ignored\n",
         {QStringLiteral("Fancy \"Quoted\" $OS"), QStringLiteral("24.04"), kernel}},
        {"a rolling release names a build instead", "NAME=Arch Linux\nBUILD_ID=rolling\n",
         {QStringLiteral("Arch Linux"), QStringLiteral("rolling"), kernel}},
        {"no name: the record's default", "ID=custom\n", {QStringLiteral("Linux"), QString(), kernel}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        TempHome home;
        SystemDeviceInfo info({writeFile(home, QStringLiteral("os-release"), c.contents)});
        const auto version = info.osVersion();
        // Stops here on an empty result, since the lines below dereference it.
        ASSERT_TRUE(version.has_value());
        EXPECT_EQ(version->productName, c.version.productName);
        EXPECT_EQ(version->displayVersion, c.version.displayVersion);
        EXPECT_EQ(version->buildNumber, c.version.buildNumber);
    }
}

TEST(SystemDeviceInfo, FallsBackToTheNextRecordAndAnswersNothingWithoutOne)
{
    TempHome home;
    const QString missing = home.filePath(QStringLiteral("missing"));
    const QString second = writeFile(home, QStringLiteral("os-release"), "NAME=Second\nVERSION_ID=2\n");

    // A missing file is passed over rather than ending the search, so the order of the paths is
    // their priority.
    EXPECT_EQ(SystemDeviceInfo({missing, second}).osVersion().value().productName, QStringLiteral("Second"));
    EXPECT_FALSE(SystemDeviceInfo({missing}).osVersion().has_value());
    // A folder where the record should be is no record either.
    EXPECT_FALSE(SystemDeviceInfo({home.path()}).osVersion().has_value());
}

TEST(SystemDeviceInfo, TheProgramsVersionIsTheOneItsApplicationCarries)
{
    // The application version is shared by the whole process, so it is put back at the end for
    // other tests.
    const QString saved = QCoreApplication::applicationVersion();
    SystemDeviceInfo info;

    // Set after info was built: the version has to be read at each call, and an empty one answers
    // as nullopt.
    QCoreApplication::setApplicationVersion(QStringLiteral("3.4.4+2046"));
    EXPECT_EQ(info.appVersion(), QStringLiteral("3.4.4+2046"));
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_EQ(info.appVersion(), std::nullopt);

    QCoreApplication::setApplicationVersion(saved);
}
