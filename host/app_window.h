#pragma once

#include "engine_project.h"

#include "engine/engine.h"
#include "engine/module_loader.h"

#include <QWidget>

#include <memory>

namespace quillmar::host {

// The program's one top-level window: it hosts the engine view and runs the module in it.
class AppWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 680;
    static constexpr int kHeight = 720;

    explicit AppWindow(EngineProject project);
    ~AppWindow() override;

    // Creates the engine, registers the plug-ins, loads the module and runs its entry routine.
    // False, with the reason on stderr, when any of it fails.
    bool create();

    engine::Engine *engine() const { return m_engine.get(); }

private:
    EngineProject m_project;
    engine::ModuleLoader m_loader;
    engine::EngineView *m_view = nullptr;
    std::unique_ptr<engine::Engine> m_engine;
};

} // namespace quillmar::host
