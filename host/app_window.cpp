#include "app_window.h"

#include "keys/device_keys_channel.h"
#include "private_messages.h"
#include "push_channel.h"
#include "register_plugins.h"

#include "engine/module_loader.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QPointer>
#include <QVBoxLayout>

#include <cstdio>
#include <system_error>

namespace quillmar::host {

ModuleEntryFunction LoadModuleFromProject(const QString &dataFolder)
{
    return engine::ModuleLoader(dataFolder).load();
}

AppWindow::AppWindow(EngineProject project, AppWindowServices services)
    : m_project(std::move(project)), m_services(std::move(services)), m_handle(std::make_shared<WindowHandle>(*this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_moduleStart.setSingleShot(true);
    connect(&m_moduleStart, &QTimer::timeout, this, &AppWindow::RunModule);
    // However the program ends, the module goes before the event loop's last pass, which then
    // frees what it left for deferred deletion: no worker of it outlives the application.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &AppWindow::OnDestroy);
    // The system's colour scheme may arrive after the window shows.
    m_services.theme.setChangedHandler([window = QPointer(this)] {
        if (window)
            window->UpdateTheme();
    });
}

AppWindow::~AppWindow()
{
    OnDestroy();
}

engine::Engine *AppWindow::engine() const
{
    return m_viewController ? m_viewController->engine.get() : nullptr;
}

bool AppWindow::Create(const QString &title, QPoint origin, QSize size)
{
    // Minimisable, but neither resizable nor maximisable.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(title);
    setFixedSize(size);
    move(origin);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor::fromRgba(m_services.background));
    setPalette(background);
    UpdateTheme();
    // The module's first screen needs the system's list of fonts, which takes longer than a frame
    // to build: it is built meanwhile, off this thread.
    if (!m_systemFonts.valid()) {
        try {
            m_systemFonts = std::async(std::launch::async, [] { QFontDatabase::families(); });
        } catch (const std::system_error &) {
            // No thread to be had: the module's first screen builds the list itself.
        }
    }
    // Linking the module takes a few frames' time, which the window's showing hides.
    try {
        m_moduleLoading = std::async(std::launch::async, m_services.loadModule, m_project.dataFolder);
    } catch (const std::system_error &) {
        // No thread to be had: the module is loaded when it runs.
    }
    // The first frame is the theme's background alone: it goes up before the module runs, which
    // it does on the event loop's pass after it. A window shown minimised draws nothing,
    // and one that opens behind others may not be drawn soon: the module never waits long.
    ShowOnFirstFrame();
    m_moduleStart.start(isMinimized() ? 0 : kFirstFrameWaitMs);
    return true;
}

void AppWindow::paintEvent(QPaintEvent *)
{
    if (m_moduleStart.isActive())
        m_moduleStart.start(0);
}

void AppWindow::RunModule()
{
    if (!OnCreate())
        QCoreApplication::exit(1);
}

bool AppWindow::OnCreate()
{
    // A window made again first lets go of its earlier engine, the channels before their messenger.
    m_pushChannel.reset();
    m_deviceKeysChannel.reset();
    m_viewController.reset();

    ModuleEntryFunction entry;
    try {
        entry = m_moduleLoading.valid() ? m_moduleLoading.get() : m_services.loadModule(m_project.dataFolder);
    } catch (const engine::ModuleLoadError &error) {
        std::fprintf(stderr, "Quillmar: %s\n", error.what());
        return false;
    }

    m_viewController = std::make_unique<ViewController>();
    m_viewController->view = std::make_unique<engine::EngineView>();
    m_viewController->engine = std::make_unique<engine::Engine>(*m_viewController->view);
    auto &engine = *m_viewController->engine;

    QStringList startArguments;
    for (const auto &argument : m_project.entryArguments)
        startArguments.append(QString::fromStdString(argument));
    RegisterPlugins(engine, startArguments, [this] { BringToFront(); });
    m_pushChannel = std::make_unique<PushChannel>(engine.hostMessenger(), m_services.push, m_handle,
                                                  [this] { BringToFront(); });
    m_deviceKeysChannel = std::make_unique<DeviceKeysChannel>(
        engine.hostMessenger(), [handle = m_handle](std::function<void()> work) {
            return RunOnUiThread(*handle, std::move(work));
        });
    layout()->addWidget(m_viewController->view.get());

    if (entry(engine, m_project.entryArguments) != 0) {
        std::fputs("Quillmar: the module failed to start\n", stderr);
        return false;
    }
    return true;
}

void AppWindow::ShowOnFirstFrame()
{
    if (m_launchedByPush) {
        // On the taskbar, without taking the focus from what the user is doing.
        setAttribute(Qt::WA_ShowWithoutActivating);
        showMinimized();
        setAttribute(Qt::WA_ShowWithoutActivating, false);
    } else {
        show();
        activateWindow();
    }
}

void AppWindow::BringToFront()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void AppWindow::UpdateTheme()
{
    const auto light = m_services.theme.appsUseLightTheme();
    if (light)
        m_services.theme.setDarkTitleBar(winId(), !*light);
}

void AppWindow::OnDestroy()
{
    m_moduleStart.stop();
    // The key workers finish first, so that the answers they post are freed below, on this
    // thread, where the module's calls waiting for them can end.
    m_deviceKeysChannel.reset();
    m_handle->close();
    // Messages already queued find nothing to deliver to: they are freed without running.
    for (const auto type : {kPushMessage, kChannelResultMessage, kRunOnUiMessage})
        QCoreApplication::removePostedEvents(this, type);
    m_pushChannel.reset();
    m_viewController.reset();
}

bool AppWindow::event(QEvent *event)
{
    switch (int(event->type())) {
    case int(kPushMessage):
        if (m_pushChannel)
            m_pushChannel->DeliverPush(std::move(static_cast<PushMessage *>(event)->item));
        return true;
    case int(kChannelResultMessage):
        if (m_pushChannel)
            m_pushChannel->AnswerChannelRequest(static_cast<ChannelResultMessage *>(event)->item);
        return true;
    case int(kRunOnUiMessage):
        static_cast<RunOnUiMessage *>(event)->item();
        return true;
    default:
        return QWidget::event(event);
    }
}

void AppWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ThemeChange)
        UpdateTheme();
    QWidget::changeEvent(event);
}

void AppWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    OnDestroy();
    if (m_quitOnClose)
        QCoreApplication::quit();
}

} // namespace quillmar::host
