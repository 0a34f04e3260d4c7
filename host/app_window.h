#pragma once

#include "engine_project.h"
#include "host_window.h"
#include "system/title_bar_theme.h"
#include "window_handle.h"

#include "engine/engine.h"
#include "platform/theme_mode.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <future>
#include <memory>

namespace quillmar::host {

class DeviceKeysChannel;
class PushChannel;

namespace wns {
class PushLayer;
}

// The module's entry routine, resolved from the project folder; throws engine::ModuleLoadError.
using ModuleEntryFunction = std::function<int(engine::Engine &engine, const std::vector<std::string> &arguments)>;
using ModuleLoad = std::function<ModuleEntryFunction(const QString &dataFolder)>;
ModuleEntryFunction LoadModuleFromProject(const QString &dataFolder);

struct AppWindowServices {
    wns::PushLayer &push;
    TitleBarTheme &theme;
    ModuleLoad loadModule = LoadModuleFromProject;
    // What the window shows until the module draws: the background of the chosen theme.
    QRgb background = platform::kDarkBackground;
};

// The program's one top-level window: shows the theme's background at once, then hosts the
// engine view with the module, registers the plug-ins and the host's two channels, and is the
// one place where work from other threads reaches the UI thread, as private messages posted
// through its handle.
class AppWindow : public QWidget, public HostWindow {
    Q_OBJECT

public:
    // The longest the module's start waits for the window's first frame.
    static constexpr int kFirstFrameWaitMs = 500;

    AppWindow(EngineProject project, AppWindowServices services);
    ~AppWindow() override;

    void SetLaunchedByPush(bool launchedByPush) override { m_launchedByPush = launchedByPush; }
    // Shows the window with its background while the module's library loads on a worker; the
    // module runs on the event loop's pass after the window's first frame, and one that cannot
    // load or start ends the event loop with 1.
    bool Create(const QString &title, QPoint origin, QSize size) override;
    void SetQuitOnClose(bool quitOnClose) override { m_quitOnClose = quitOnClose; }

    // Held by other threads to post private messages to this window.
    const std::shared_ptr<WindowHandle> &handle() const { return m_handle; }
    // Null until the module runs.
    engine::Engine *engine() const;

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The engine and the view that shows the module; the view goes first, since the module's
    // widgets may still use the engine's messenger.
    struct ViewController {
        std::unique_ptr<engine::Engine> engine;
        std::unique_ptr<engine::EngineView> view;
    };

    bool OnCreate();
    void RunModule();
    void OnDestroy();
    void UpdateTheme();
    void ShowOnFirstFrame();
    void BringToFront();

    EngineProject m_project;
    AppWindowServices m_services;
    std::shared_ptr<WindowHandle> m_handle;
    QTimer m_moduleStart;
    // Lists the system's fonts; the window waits for it as it goes, before the application does.
    std::future<void> m_systemFonts;
    // Reads and links the module's library while the window goes up; its entry runs afterwards.
    std::future<ModuleEntryFunction> m_moduleLoading;
    std::unique_ptr<ViewController> m_viewController;
    bool m_launchedByPush = false;
    bool m_quitOnClose = false;
    std::unique_ptr<PushChannel> m_pushChannel;
    std::unique_ptr<DeviceKeysChannel> m_deviceKeysChannel;
};

} // namespace quillmar::host
