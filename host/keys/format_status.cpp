#include "format_status.h"

#include <cstdio>

namespace quillmar::host {

std::string FormatStatus(std::string_view label, KeyStatus status)
{
    // Widened only after the cast: a negative status must not print sign-extended digits.
    const auto bits = static_cast<unsigned long>(static_cast<std::uint32_t>(status));
    char digits[16];
    std::snprintf(digits, sizeof digits, " 0x%08lX", bits);
    return std::string(label) + digits;
}

} // namespace quillmar::host
