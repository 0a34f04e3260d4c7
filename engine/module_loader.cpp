/*
 * Links the module library, then resolves its entry and its preparation by their exported names.
 */
#include "module_loader.h"

#include <QDir>
#include <QFileInfo>

namespace quillmar::engine {

// The name carries no prefix or suffix: QLibrary tries the platform's own.
ModuleLoader::ModuleLoader(const QString &projectFolder)
    : m_library(QDir(projectFolder).filePath(QString::fromLatin1(kModuleName)))
{
}

ModuleEntry ModuleLoader::load()
{
    if (!m_library.load())
        throw ModuleLoadError("cannot load the module: " + m_library.errorString().toStdString());
    const auto entry = reinterpret_cast<ModuleEntry>(m_library.resolve(kModuleEntryName));
    if (!entry)
        throw ModuleLoadError("the module has no entry routine: " + m_library.errorString().toStdString());
    // Resolved after the entry, so a library without one is refused before any preparation runs.
    if (const auto prepare = reinterpret_cast<ModulePrepare>(m_library.resolve(kModulePrepareName)))
        prepare();
    return entry;
}

} // namespace quillmar::engine
