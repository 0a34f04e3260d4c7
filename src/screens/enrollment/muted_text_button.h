#pragma once

#include "widgets/tap_feedback.h"
#include "widgets/text_block.h"

#include <QWidget>

#include <functional>

namespace quillmar {

// A full-width text button in muted, semi-bold text: a quiet way out of a screen.
class MutedTextButton : public QWidget {
    Q_OBJECT

public:
    MutedTextButton(const QString &label, std::function<void()> onPressed, QWidget *parent = nullptr);

    QString label() const { return m_label.text(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TapFeedback m_tap;
    TextBlock m_label;
};

} // namespace quillmar
