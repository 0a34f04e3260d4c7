#pragma once

#include <QString>

namespace quillmar {

// Text from outside the program (servers, setup links) as it may be shown: without the Unicode
// bidirectional controls, so that a name cannot reorder or disguise what stands beside it.
inline QString withoutBidiControls(QString text)
{
    text.removeIf([](QChar ch) {
        const char16_t u = ch.unicode();
        return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
    });
    return text;
}

} // namespace quillmar
