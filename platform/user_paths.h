#pragma once

#include <QString>

namespace quillmar::platform {

// The per-user folders of the program, following the XDG variables on this machine.
QString userDataDirectory();
QString userConfigDirectory();

// Makes the folder (and its parents) with owner-only access; false when it cannot.
bool ensurePrivateDirectory(const QString &path);

} // namespace quillmar::platform
