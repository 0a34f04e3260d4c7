/*
 * Upper-cases the text before handing it to the base, so text() returns the upper-cased form, not
 * the string passed in.
 */
#include "widgets/section_label.h"

namespace quillmar {

SectionLabel::SectionLabel(const QString &text, std::optional<QMargins> padding, QWidget *parent)
    : StyledText(text.toUpper(), {.size = 11, .weight = 700, .letterSpacing = 1.1, .colour = &AppColors::text4}, parent)
{
    setContentsMargins(padding.value_or(QMargins(4, 0, 0, 9)));
}

} // namespace quillmar
