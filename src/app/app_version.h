#pragma once

#include <QString>

namespace quillmar {

// The program's one version, as the build sets it; every screen that shows a version reads it here.
struct AppVersion {
    // The release, such as "3.4.4".
    static QString name();
    // The build number of the release, such as 2046.
    static int build();
};

} // namespace quillmar
