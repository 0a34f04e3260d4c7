/*
 * Builds this platform's set of host services and reads the start arguments. Services without a
 * counterpart here, such as the COM apartment, are filled by small classes that do nothing or give
 * a fixed answer, so callers can use each slot without a platform test.
 */
#include "system_services.h"

#include "desktop_entry_url_scheme.h"
#include "local_socket_link_hand_over.h"
#include "portal_title_bar_theme.h"
#include "wns/loopback_push_runtime.h"

#include <QCoreApplication>
#include <QStringDecoder>

namespace quillmar::host {
namespace {

// A program started here has its terminal already, or none to attach to.
class InheritedConsole final : public Console {
public:
    void attach() override {}
};

class NoComApartment final : public ComApartment {
public:
    void initialize() override {}
    void uninitialize() override {}
};

class Unpackaged final : public PackageIdentity {
public:
    bool isPackaged() override { return false; }
};

// The runtime is part of the program here: there is nothing to load.
class BuiltInRuntime final : public wns::RuntimeBootstrapper {
public:
    wns::Status initialize() override { return 0; }
    void shutdown() override {}
};

} // namespace

SystemServices CreatePlatformSystemServices()
{
    // The values are matched to the fields of SystemServices by position, so both must keep the
    // same order. The QCoreApplication must exist by now, since applicationFilePath has no path to
    // give without it.
    return SystemServices{
        std::make_unique<LocalSocketLinkHandOver>(),
        std::make_unique<DesktopEntryUrlScheme>(QCoreApplication::applicationFilePath()),
        std::make_unique<InheritedConsole>(),
        std::make_unique<NoComApartment>(),
        std::make_unique<Unpackaged>(),
        std::make_unique<PortalTitleBarTheme>(),
        std::make_unique<BuiltInRuntime>(),
        std::make_shared<wns::LoopbackPushRuntime>(),
    };
}

std::vector<std::string> GetCommandLineArguments(int argc, char **argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        const QByteArray bytes(argv[i]);
        // Stateless makes a sequence cut off at the end count as an error instead of being kept
        // for a next call.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // Converting to QString is what runs the decoder; without it hasError would have nothing
        // to report.
        [[maybe_unused]] const QString decoded = utf8(bytes);
        arguments.push_back(utf8.hasError() ? std::string() : bytes.toStdString());
    }
    return arguments;
}

} // namespace quillmar::host
