/*
 * Checks the desktop entry that opens quillmar links with the program, and the arguments taken
 * from the command line. The registration tests register inside a TempHome and look for the file
 * at entryPath(), so the home must exist before the path is asked for. The quoting of the Exec
 * line is checked apart from the file, through execLine().
 */
#include "support/temp_home.h"

#include "system/desktop_entry_url_scheme.h"
#include "system/system_services.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

using namespace quillmar::host;
using quillmar::test::TempHome;

namespace {

// A file that cannot be opened reads as an empty string, so a missing entry fails the comparison
// with the expected text.
QString read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(DesktopEntryUrlScheme, RegistersTheProgramForQuillmarLinksAndWritesTheEntryOnlyWhenItChanged)
{
    TempHome home;
    DesktopEntryUrlScheme scheme(QStringLiteral("/opt/quillmar/Quillmar"));
    scheme.registerUrlProtocol();

    const QString path = DesktopEntryUrlScheme::entryPath();
    EXPECT_TRUE(path.startsWith(home.path()));
    EXPECT_TRUE(path.endsWith(QStringLiteral("/applications/quillmar-url-handler.desktop")));
    const QString expected = QStringLiteral("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Name=Quillmar\n"
                                            "Exec=\"/opt/quillmar/Quillmar\" %u\n"
                                            "NoDisplay=true\n"
                                            "Terminal=false\n"
                                            "MimeType=x-scheme-handler/quillmar;\n");
    EXPECT_EQ(read(path), expected);

    // The same entry again is left as it is, not replaced by a new file on every start.
    struct stat first {};
    // A file written beside the old one and renamed over it would have another inode, so equal
    // numbers show that the entry was not replaced.
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &first), 0);
    DesktopEntryUrlScheme(QStringLiteral("/opt/quillmar/Quillmar")).registerUrlProtocol();
    struct stat second {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &second), 0);
    EXPECT_EQ(second.st_ino, first.st_ino);

    // A moved program or a damaged entry is written again.
    DesktopEntryUrlScheme(QStringLiteral("/opt/other/Quillmar")).registerUrlProtocol();
    EXPECT_TRUE(read(path).contains(QStringLiteral("Exec=\"/opt/other/Quillmar\" %u\n")));
    QFile::remove(path);
    DesktopEntryUrlScheme(QStringLiteral("/opt/quillmar/Quillmar")).registerUrlProtocol();
    EXPECT_EQ(read(path), expected);
}

TEST(DesktopEntryUrlScheme, QuotesTheProgramPathSoThatItStaysOneArgument)
{
    // Two escapings lie on top of each other: quoting the argument puts a backslash before a
    // quote, dollar, backtick or backslash, and the entry's string escaping then doubles those
    // backslashes. So one backslash in the path becomes two and then four. A percent sign is
    // doubled because it would otherwise begin a field code such as %u.
    const struct {
        const char *path;
        const char *exec;
    } cases[] = {
        {"/opt/Quill mar/Quillmar", R"("/opt/Quill mar/Quillmar" %u)"},
        {R"(/opt/a"b/Quillmar)", R"("/opt/a\\"b/Quillmar" %u)"},
        {"/opt/$HOME/`x`/Quillmar", R"("/opt/\\$HOME/\\`x\\`/Quillmar" %u)"},
        {R"(/opt/back\slash/Quillmar)", R"("/opt/back\\\\slash/Quillmar" %u)"},
        {"/opt/100%/Quillmar", R"("/opt/100%%/Quillmar" %u)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(DesktopEntryUrlScheme::execLine(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec));
    }
}

TEST(DesktopEntryUrlScheme, WritesNothingForAPathThatCouldNotStartTheProgram)
{
    // An empty path, a relative one, and one with a line feed, which would start a second Exec
    // line in the entry.
    for (const char *path : {"", "Quillmar", "/opt/quillmar\nExec=/bin/sh/Quillmar"}) {
        SCOPED_TRACE(path);
        TempHome home;
        DesktopEntryUrlScheme(QString::fromUtf8(path)).registerUrlProtocol();
        EXPECT_FALSE(QFileInfo::exists(DesktopEntryUrlScheme::entryPath()));
    }
}

TEST(CommandLine, GivesTheArgumentsAfterTheProgramWithInvalidTextEmptied)
{
    char program[] = "/opt/quillmar/Quillmar";
    char option[] = "--minimized";
    char link[] = "quillmar://enroll?d=eyJ0IjoiYWJjIn0";
    char invalid[] = "\xff\xfe";
    char text[] = "caf\xc3\xa9";
    // The count passed below is 5, without the closing null. The bytes ff fe cannot be UTF-8, yet
    // their argument stays as an empty string, so the one after it keeps its position.
    char *argv[] = {program, option, link, invalid, text, nullptr};
    EXPECT_EQ(GetCommandLineArguments(5, argv),
              (std::vector<std::string>{"--minimized", "quillmar://enroll?d=eyJ0IjoiYWJjIn0", "", "caf\xc3\xa9"}));
}
