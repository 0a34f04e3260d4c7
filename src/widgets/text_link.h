#pragma once

#include "widgets/outside_focus_ring.h"
#include "widgets/tap_feedback.h"
#include "widgets/text_block.h"

#include <QWidget>

#include <functional>

namespace quillmar {

// A label in the accent colour that runs an action when clicked anywhere on its box. Its box is
// the text's own, so its focus ring is drawn just outside it, over its parent.
class TextLink : public QWidget {
    Q_OBJECT

public:
    TextLink(const QString &label, std::function<void()> onTap, QWidget *parent = nullptr);
    ~TextLink() override;

    QString label() const { return m_label.text(); }
    void setLabel(const QString &label);
    void setOnTap(std::function<void()> onTap);
    bool hasAction() const { return m_tap.isActive(); }
    void setAlignment(Qt::Alignment alignment);
    void setTextSize(qreal size);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // The focus ring beside the link while it shows, else null.
    QWidget *focusRing() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    TapFeedback m_tap;
    TextBlock m_label;
    OutsideFocusRing m_ring;
};

} // namespace quillmar
