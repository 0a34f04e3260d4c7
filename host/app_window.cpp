#include "app_window.h"

#include "register_plugins.h"

#include <QVBoxLayout>

#include <cstdio>

namespace quillmar::host {

AppWindow::AppWindow(EngineProject project) : m_project(std::move(project)), m_loader(m_project.dataFolder)
{
    setWindowTitle(QStringLiteral("Quillmar"));
    resize(kWidth, kHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new engine::EngineView(this);
    layout->addWidget(m_view);
}

// The module's widgets go before the engine whose messenger they may still use.
AppWindow::~AppWindow()
{
    delete m_view;
}

bool AppWindow::create()
{
    m_engine = std::make_unique<engine::Engine>(*m_view);
    RegisterPlugins(*m_engine);
    try {
        const engine::ModuleEntry entry = m_loader.load();
        if (entry(*m_engine, m_project.entryArguments) != 0) {
            std::fputs("Quillmar: the module failed to start\n", stderr);
            return false;
        }
    } catch (const engine::ModuleLoadError &error) {
        std::fprintf(stderr, "Quillmar: %s\n", error.what());
        return false;
    }
    return true;
}

} // namespace quillmar::host
