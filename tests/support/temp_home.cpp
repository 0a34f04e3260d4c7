/*
 * Each listed variable is saved, then pointed at an owner-only folder inside the temporary
 * directory, and the destructor puts the old values back. The environment belongs to the whole
 * process, so overlapping instances must end in reverse order.
 */
#include "support/temp_home.h"

#include <QDir>

namespace quillmar::test {
namespace {
const char *const kVariables[][2] = {
    {"HOME", ""},
    {"XDG_DATA_HOME", "data"},
    {"XDG_CONFIG_HOME", "config"},
    {"XDG_CACHE_HOME", "cache"},
    {"XDG_RUNTIME_DIR", "runtime"},
};
}

TempHome::TempHome()
{
    for (const auto &[name, folder] : kVariables) {
        m_saved[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        const QString path = QDir(m_dir.path()).filePath(QString::fromLatin1(folder));
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(name, QFile::encodeName(path));
    }
}

TempHome::~TempHome()
{
    for (const auto &[name, value] : m_saved) {
        // No value means the variable was unset before, which differs from being set but empty.
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

} // namespace quillmar::test
