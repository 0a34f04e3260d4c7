/*
 * Copies the text without U+202A to U+202E and U+2066 to U+2069; other characters keep their
 * order.
 */
#include "screens/enrollment/shown_text.h"

namespace quillmar {

QString shownText(const QString &outside)
{
    QString shown = outside;
    shown.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
    });
    return shown;
}

} // namespace quillmar
