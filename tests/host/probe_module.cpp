// A module for the program's own tests: it prints where its preparation runs, the arguments its
// entry routine receives, and "shown" once the program's window shows it.
#include "engine/engine.h"

#include <QCoreApplication>
#include <QThread>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace {

class Probe : public QWidget {
protected:
    void showEvent(QShowEvent *event) override
    {
        std::puts("shown");
        std::fflush(stdout);
        QWidget::showEvent(event);
    }
};

} // namespace

extern "C" Q_DECL_EXPORT void quillmar_module_prepare()
{
    const bool onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    std::puts(onUiThread ? "prepared on the UI thread" : "prepared off the UI thread");
    std::fflush(stdout);
}

extern "C" Q_DECL_EXPORT int quillmar_module_main(quillmar::engine::Engine &engine,
                                                  const std::vector<std::string> &arguments)
{
    std::fputs("arguments:", stdout);
    for (const auto &argument : arguments)
        std::printf(" [%s]", argument.c_str());
    std::puts("");
    std::fflush(stdout);
    engine.view().setRootWidget(std::make_unique<Probe>());
    return 0;
}
