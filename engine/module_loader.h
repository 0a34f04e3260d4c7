#pragma once

#include "engine.h"

#include <QLibrary>
#include <QString>

#include <stdexcept>

namespace quillmar::engine {

class ModuleLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Finds the module library in the project folder, resolves its entry routine and runs its
// preparation, if it has one. The library stays loaded for the life of the process: the widgets
// it creates outlive this object.
class ModuleLoader {
public:
    static constexpr char kModuleName[] = "quillmar_authenticator";

    explicit ModuleLoader(const QString &projectFolder);

    ModuleEntry load();   // throws ModuleLoadError

private:
    QLibrary m_library;
};

} // namespace quillmar::engine
