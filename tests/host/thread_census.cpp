// Preloaded into the program by its tests. When the process ends (after main has returned, so
// after the application object is gone) it names on stderr every thread but the ending one
// that is still alive: a worker that outlived the application.
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> otherThreads()
{
    std::vector<std::string> names;
    DIR *tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return {"(cannot list threads)"};
    const std::string self = std::to_string(::syscall(SYS_gettid));
    while (const dirent *entry = ::readdir(tasks)) {
        const std::string id = entry->d_name;
        if (id == "." || id == ".." || id == self)
            continue;
        std::string name = id;
        if (FILE *comm = std::fopen(("/proc/self/task/" + id + "/comm").c_str(), "r")) {
            char text[64] = {};
            if (std::fgets(text, sizeof text, comm))
                name = std::string(text).substr(0, std::string(text).find('\n'));
            std::fclose(comm);
        }
        names.push_back(name);
    }
    ::closedir(tasks);
    return names;
}

__attribute__((destructor)) void reportLiveThreads()
{
    // A thread whose owner has already waited for it may take a moment more to leave the
    // kernel's list; one still there after a generous while was never stopped.
    std::vector<std::string> names = otherThreads();
    for (int i = 0; i < 300 && !names.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        names = otherThreads();
    }
    for (const auto &name : names)
        std::fprintf(stderr, "live thread at exit: %s\n", name.c_str());
}

} // namespace
