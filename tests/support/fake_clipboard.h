#pragma once

#include "platform/clipboard.h"

namespace quillmar::test {

// A clipboard of one text.
class FakeClipboard final : public platform::Clipboard {
public:
    void setText(const QString &text) override { content = text; }
    QString text() override { return content; }

    QString content;
};

} // namespace quillmar::test
