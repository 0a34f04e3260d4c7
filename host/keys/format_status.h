#pragma once

#include "key_storage_providers.h"

#include <string>
#include <string_view>

namespace quillmar::host {

// "<label> 0x<eight upper-case hexadecimal digits>", the status read as unsigned 32 bits.
std::string FormatStatus(std::string_view label, KeyStatus status);

} // namespace quillmar::host
