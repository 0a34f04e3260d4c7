#pragma once

#include <QString>

#include <string>
#include <vector>

namespace quillmar::host {

// Where the engine finds the module, and the arguments its entry routine receives.
struct EngineProject {
    QString dataFolder;
    std::vector<std::string> entryArguments;
};

} // namespace quillmar::host
