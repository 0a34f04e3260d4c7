#pragma once

#include "clipboard.h"

namespace quillmar::platform {

// The desktop's clipboard; needs a QGuiApplication.
class SystemClipboard final : public Clipboard {
public:
    void setText(const QString &text) override;
    QString text() override;
};

} // namespace quillmar::platform
