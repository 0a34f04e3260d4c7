#include "keys/device_keys_channel.h"

#include "api/quillmar_api.h"
#include "api/server_clock.h"
#include "crypto/windows_device_keys.h"
#include "engine/binary_messenger.h"
#include "enrollment/device_identity.h"
#include "enrollment/enrollment_service.h"
#include "platform/file_preferences.h"
#include "platform/file_protected_storage.h"
#include "platform/unavailable_hello_signing_keys.h"
#include "state/deployment_registry.h"
#include "support/fake_device_endpoints.h"
#include "support/fake_device_info.h"
#include "support/fake_org_server.h"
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
const QString kThreadCensus = QStringLiteral(QUILLMAR_THREAD_CENSUS);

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
    // The program's own log lines may name a call that the end cut short; anything else (a thread
    // the census found alive, a sanitizer's report) is a fault.
    QStringList others;
    for (const QString &line : QString::fromUtf8(process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts)) {
        if (!line.startsWith(QLatin1String("quillmar.")))
            others.append(line);
    }
    EXPECT_EQ(others, QStringList());
    return process.exitCode() == 0;
}

QByteArray mapsOf(const QProcess &process)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(process.processId()));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

bool mapsModule(const QProcess &process, const QString &module)
{
    return mapsOf(process).contains(QFileInfo(module).canonicalFilePath().toUtf8());
}

// The names of the process's threads, as the kernel lists them.
QStringList threadsOf(const QProcess &process)
{
    QStringList names;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(process.processId());
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("%1/%2/comm").arg(tasks, task));
        if (comm.open(QIODevice::ReadOnly))
            names.append(QString::fromUtf8(comm.readAll().trimmed()));
    }
    return names;
}

// This computer enrolled with a fake organisation server the way the program enrolls: with
// the real stores in the test's home and a key made by the host's own key store, so that the
// program started afterwards finds a deployment and works with that server.
struct EnrolledComputer {
    EnrolledComputer()
    {
        quillmar::engine::BinaryMessenger::pair(moduleEnd, hostEnd);
        endpoints.addInvite(QStringLiteral("program-invite"), {.orgId = 7});
        quillmar::InvitePayload invite;
        invite.token = QStringLiteral("program-invite");
        invite.orgId = 7;
        invite.kind = quillmar::EnrollmentKind::platform;
        invite.baseUrl = server.baseUrl();
        const auto inspected = quillmar::test::runTask(enrollment.inspect(invite));
        deployment = quillmar::test::runTask(enrollment.enroll(inspected.details, inspected.invite)).deployment;
    }

    quillmar::SystemClock clock;
    quillmar::test::FakeOrgServer server{clock};
    quillmar::test::FakeDeviceEndpoints endpoints{server};
    quillmar::platform::FileProtectedStorage storage;
    quillmar::platform::FilePreferences prefs;
    quillmar::ServerClock serverClock{prefs, clock};
    quillmar::engine::BinaryMessenger moduleEnd;
    quillmar::engine::BinaryMessenger hostEnd;
    QObject keyWindow;
    quillmar::host::DeviceKeysChannel keyChannel{hostEnd, [this](std::function<void()> work) {
                                                     return QMetaObject::invokeMethod(&keyWindow, std::move(work),
                                                                                      Qt::QueuedConnection);
                                                 }};
    quillmar::platform::UnavailableHelloSigningKeys hello;
    quillmar::WindowsDeviceKeys deviceKeys{moduleEnd, hello, clock};
    quillmar::DeploymentRegistry registry{
        [](const QString &baseUrl, quillmar::ServerClock &clock) {
            return std::make_shared<quillmar::QuillmarApi>(baseUrl, clock);
        },
        serverClock, deviceKeys, storage, prefs};
    quillmar::test::FakeDeviceInfo deviceInfo;
    quillmar::DeviceIdentity identity{deviceInfo};
    quillmar::EnrollmentService enrollment{registry, identity};
    quillmar::Deployment deployment;
};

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
    // Prepared while the window showed, then started.
    EXPECT_TRUE(output.startsWith("prepared off the UI thread\narguments: [--flag] [quillmar://enroll?d=abc]\n"))
        << output.toStdString();
    // The push endpoint runs by now, and a plain-HTTP endpoint needs none of the TLS machinery,
    // whose loading once slowed every start.
    EXPECT_FALSE(mapsOf(process).contains("/tls/libq"));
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
    // The running instance registers its links once its window shows.
    const QString entry = home.filePath(QStringLiteral("data/applications/quillmar-url-handler.desktop"));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(entry); }));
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
    // Other lines may come first, and a line may come in pieces.
    QByteArray errors;
    EXPECT_TRUE(waitUntil([&] {
        errors += running.readAllStandardError();
        return errors.contains("This plugin does not support raise()");
    })) << errors.toStdString();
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
    ASSERT_TRUE(waitUntil([&] { return entry.exists(); }));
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
    const QByteArray errors = process.readAllStandardError();
    EXPECT_TRUE(errors.contains("Quillmar: cannot load the module")) << errors.toStdString();
}

// Worker threads of the HTTP clients that outlive the application object crash the program as
// it ends; every one must be stopped while the event loop still runs.
TEST(Program, EndsCleanlyWithNoThreadLeftWhileItsRequestsAreUnderway)
{
    TempHome home;
    EnrolledComputer computer;
    const QString accounts = QStringLiteral("/api/v1/device/accounts/list");
    const QString pending = QStringLiteral("/api/v1/device/challenges/pending");
    const QString pushAddress = QStringLiteral("/api/v1/device/pushToken/refresh");
    computer.server.answer(pending, quillmar::test::ServerAnswer{.held = true});
    computer.server.answer(pushAddress, quillmar::test::ServerAnswer{});
    const int accountListsBefore = computer.server.count(accounts);

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), kThreadCensus);
    // The census is loaded before the sanitizer's runtime in a sanitizer build.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    process.setProcessEnvironment(environment);
    process.start(kProgram, {});
    ASSERT_TRUE(process.waitForStarted());

    // The program lists the accounts and sends its push address, signed with the stored key, and
    // asks for pending requests, whose answer the server holds: a request is underway when the
    // program ends.
    ASSERT_TRUE(waitUntil([&] {
        return (computer.server.count(accounts) > accountListsBefore && computer.server.count(pushAddress) == 1
                && computer.server.heldCount() == 1)
            || process.state() == QProcess::NotRunning;
    }, std::chrono::seconds(30))) << process.readAllStandardError().toStdString();
    ASSERT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().toStdString();
    EXPECT_EQ(computer.server.lastRejection(), QString());
    EXPECT_EQ(computer.server.last(pending)->header("X-Quillmar-Device-Key"), computer.deployment.apiKeyId->toLatin1());
    EXPECT_TRUE(threadsOf(process).contains(QStringLiteral("QNetworkAccessM"))) << threadsOf(process).join(u',').toStdString();

    EXPECT_TRUE(endsCleanlyOnSigterm(process));   // the census writes any live thread on stderr
}
