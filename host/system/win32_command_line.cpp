#include "system_services.h"

#include <windows.h>

#include <shellapi.h>

#include <cwchar>
#include <memory>

namespace quillmar::host {
namespace {

// At most this many UTF-16 units of one argument are converted.
constexpr std::size_t kMaxArgumentUnits = 32767;

// The empty text for null or for anything that is not valid UTF-16.
std::string Utf8FromUtf16(const wchar_t *text)
{
    if (!text)
        return {};
    const int length = static_cast<int>(wcsnlen(text, kMaxArgumentUnits));
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0, nullptr, nullptr);
    if (size == 0)
        return {};
    std::string utf8(static_cast<std::size_t>(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, utf8.data(), size, nullptr, nullptr) == 0)
        return {};
    return utf8;
}

} // namespace

// Read again from the process: the C runtime's arguments are in the local code page.
std::vector<std::string> GetCommandLineArguments(int, char **)
{
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&LocalFree)> arguments(CommandLineToArgvW(GetCommandLineW(), &count),
                                                                   &LocalFree);
    std::vector<std::string> result;
    if (!arguments)
        return result;
    for (int i = 1; i < count; ++i)
        result.push_back(Utf8FromUtf16(arguments.get()[i]));
    return result;
}

} // namespace quillmar::host
