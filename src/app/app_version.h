#pragma once

#include <QString>

namespace quillmar {

// The program's one version, as the build sets it: the number ("3.4.4") and the build ("2046").
// Each screen shows them in its own form.
QString appVersionNumber();
QString appBuildNumber();

} // namespace quillmar
