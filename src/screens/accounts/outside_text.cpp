/*
 * Works on a copy, one UTF-16 unit at a time, which suffices since each control is one unit.
 */
#include "screens/accounts/outside_text.h"

namespace quillmar {

QString outsideText(const QString &text)
{
    QString shown = text;
    shown.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
    });
    return shown;
}

} // namespace quillmar
