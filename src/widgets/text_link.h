#pragma once

#include "widgets/outside_focus_ring.h"
#include "widgets/tap_feedback.h"
#include "widgets/text_block.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace quillmar {

// A label in the accent colour that runs an action when clicked anywhere on its box. The box
// holds a little room above and below the text for the focus ring, which surrounds the text.
class TextLink : public QWidget {
    Q_OBJECT

public:
    static constexpr int ringRoomY = 3;   // above and below the text
    static constexpr int ringRoomX = 6;   // beside the text, in the parent's margin when needed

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
    QRect textRect() const;

    // Null until the link is built: events arrive while its members are made.
    std::unique_ptr<OutsideFocusRing> m_ring;
    TapFeedback m_tap;
    TextBlock m_label;
};

} // namespace quillmar
