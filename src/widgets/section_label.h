#pragma once

#include "widgets/styled_text.h"

#include <optional>

namespace quillmar {

// The heading of a group of rows, upper-cased in the label-small style.
class SectionLabel : public StyledText {
    Q_OBJECT

public:
    // Padding none: 4 at the start, 9 below.
    explicit SectionLabel(const QString &text, std::optional<QMargins> padding = std::nullopt, QWidget *parent = nullptr);
};

} // namespace quillmar
