#pragma once

#include "binary_messenger.h"
#include "engine_view.h"
#include "plugin_registrar.h"

#include <string>
#include <vector>

namespace quillmar::engine {

// What the host hands the module: the messenger shared by both sides, the registered
// platform plug-ins and the view that shows the module's widgets.
class Engine {
public:
    explicit Engine(EngineView &view) : m_view(view) { BinaryMessenger::pair(m_messenger, m_hostMessenger); }

    // The module's end of the channels.
    BinaryMessenger &messenger() { return m_messenger; }
    // The host's end: its handlers serve the module's calls and its calls reach the module's
    // handlers, so a channel such as "quillmar/wns" can be served on both sides.
    BinaryMessenger &hostMessenger() { return m_hostMessenger; }
    PluginRegistrar &registrar() { return m_registrar; }
    EngineView &view() { return m_view; }

private:
    BinaryMessenger m_messenger;
    BinaryMessenger m_hostMessenger;
    PluginRegistrar m_registrar;
    EngineView &m_view;
};

// The module's entry routine, exported from the module library under kModuleEntryName.
using ModuleEntry = int (*)(Engine &engine, const std::vector<std::string> &arguments);
inline constexpr char kModuleEntryName[] = "quillmar_module_main";

// Optional, exported under kModulePrepareName: work of the module's first screen that touches no
// widget. The loader runs it as soon as the library is linked, on the thread that links it, so
// that it is done while the window shows.
using ModulePrepare = void (*)();
inline constexpr char kModulePrepareName[] = "quillmar_module_prepare";

} // namespace quillmar::engine
