#include "support/run_task.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

using quillmar::test::TempHome;
using quillmar::test::waitUntil;

namespace {

const QString kProgram = QStringLiteral(QUILLMAR_PROGRAM);
const QString kModule = QStringLiteral(QUILLMAR_MODULE);
const QString kProbeModule = QStringLiteral(QUILLMAR_PROBE_MODULE);

// A copy of the program in a folder of its own, with the given module (if any) in its data folder.
QString installProgram(const QString &folder, const QString &module)
{
    EXPECT_TRUE(QDir().mkpath(folder));
    const QString program = QDir(folder).filePath(QStringLiteral("Quillmar"));
    EXPECT_TRUE(QFile::copy(kProgram, program));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!module.isEmpty()) {
        EXPECT_TRUE(QDir(folder).mkpath(QStringLiteral("data")));
        EXPECT_TRUE(QFile::copy(module, QDir(folder).filePath(QStringLiteral("data/libquillmar_authenticator.so"))));
    }
    return program;
}

// Reads the program's output until a line holds the text.
bool waitForLine(QProcess &process, QByteArray &output, const QByteArray &text)
{
    return waitUntil([&] {
        output += process.readAllStandardOutput();
        return output.contains(text) || process.state() == QProcess::NotRunning;
    }) && output.contains(text);
}

bool endsCleanlyOnSigterm(QProcess &process)
{
    process.terminate();   // SIGTERM
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.readAllStandardError(), QByteArray());
    return process.exitCode() == 0;
}

bool mapsModule(const QProcess &process, const QString &module)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(process.processId()));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QFileInfo(module).canonicalFilePath().toUtf8());
}

} // namespace

TEST(Program, LoadsTheModuleFromItsDataFolderShowsItsWindowAndEndsCleanlyOnSigterm)
{
    TempHome home;
    const QString program = installProgram(home.filePath(QStringLiteral("install")), kProbeModule);
    QProcess process;
    process.start(program, {QStringLiteral("--flag"), QStringLiteral("quillmar://enroll?d=abc")});
    ASSERT_TRUE(process.waitForStarted());

    QByteArray output;
    ASSERT_TRUE(waitForLine(process, output, "shown\n")) << output.toStdString() << process.readAllStandardError().toStdString();
    EXPECT_TRUE(output.startsWith("arguments: [--flag] [quillmar://enroll?d=abc]\n")) << output.toStdString();
    EXPECT_TRUE(endsCleanlyOnSigterm(process));
}

TEST(Program, ASecondStartWithALinkHandsItToTheRunningInstanceAndEndsAtOnce)
{
    TempHome home;
    const QString program = installProgram(home.filePath(QStringLiteral("install")), kProbeModule);
    QProcess running;
    running.start(program, {});
    QByteArray output;
    ASSERT_TRUE(waitForLine(running, output, "shown\n"));
    const QString entry = home.filePath(QStringLiteral("data/applications/quillmar-url-handler.desktop"));
    ASSERT_TRUE(QFile::remove(entry));

    QProcess second;
    second.start(program, {QStringLiteral("quillmar://enroll?d=abc")});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.readAllStandardOutput(), QByteArray());   // no module, no window
    EXPECT_FALSE(QFileInfo::exists(entry));                    // and no registration
    EXPECT_TRUE(endsCleanlyOnSigterm(running));
}

// Once a start without a link became a second full instance beside the first.
TEST(Program, ASecondStartWithoutALinkEndsAtOnceAndLeavesOneInstance)
{
    TempHome home;
    const QString program = installProgram(home.filePath(QStringLiteral("install")), kProbeModule);
    QProcess running;
    running.start(program, {});
    QByteArray output;
    ASSERT_TRUE(waitForLine(running, output, "shown\n"));

    for (const QStringList &arguments : {QStringList(), QStringList{QStringLiteral("quillmar:")},
                                         QStringList{QStringLiteral("quillmar://x?") + QString(20000, u'a')}}) {
        QProcess second;
        second.start(program, arguments);
        ASSERT_TRUE(second.waitForFinished(30000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_EQ(second.readAllStandardOutput(), QByteArray());   // no module, no window
    }
    EXPECT_EQ(running.state(), QProcess::Running);
    // The running window was brought to the front: the headless platform says it cannot raise it.
    EXPECT_TRUE(waitUntil([&] {
        output = running.readAllStandardError();
        return !output.isEmpty();
    }));
    EXPECT_TRUE(output.startsWith("This plugin does not support raise()")) << output.toStdString();
    EXPECT_TRUE(endsCleanlyOnSigterm(running));
}

TEST(Program, RunsTheBuiltModuleAndRegistersItsLinksForTheUser)
{
    TempHome home;
    QProcess process;
    process.start(kProgram, {});
    ASSERT_TRUE(process.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return mapsModule(process, kModule) || process.state() == QProcess::NotRunning; }));
    ASSERT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().toStdString();

    QFile entry(home.filePath(QStringLiteral("data/applications/quillmar-url-handler.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains("Exec=\"" + QFileInfo(kProgram).absoluteFilePath().toUtf8() + "\" %u\n"));
    EXPECT_TRUE(endsCleanlyOnSigterm(process));
}

TEST(Program, EndsWithOneWhenTheModuleIsMissing)
{
    TempHome home;
    const QString program = installProgram(home.filePath(QStringLiteral("install")), {});
    QProcess process;
    process.start(program, {});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardError().startsWith("Quillmar: cannot load the module"));
}
