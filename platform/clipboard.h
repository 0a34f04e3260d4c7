#pragma once

#include <QString>

namespace quillmar::platform {

// The system clipboard, as plain text.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    virtual void setText(const QString &text) = 0;
    // Empty when the clipboard holds no text.
    virtual QString text() = 0;
};

} // namespace quillmar::platform
