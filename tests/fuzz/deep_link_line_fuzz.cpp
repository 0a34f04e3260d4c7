// One line of the deep-link hand-over wire, as another local process sends it.
#include "fuzz_check.h"

#include "platform/local_socket_deep_links.h"

#include <cstddef>
#include <cstdint>

using quillmar::platform::LocalSocketDeepLinks;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray line(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto link = LocalSocketDeepLinks::linkInLine(line)) {
        // What is passed on is a link a start could have handed over itself.
        FUZZ_CHECK(LocalSocketDeepLinks::isAcceptableLink(*link));
        FUZZ_CHECK(link->toUtf8() == line);
    }
    return 0;
}
