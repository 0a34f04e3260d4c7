#pragma once

#include "widgets/tap_feedback.h"
#include "widgets/text_block.h"

#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace quillmar {

// One status filter: filled with the accent when chosen, on the card colour with a hairline
// border otherwise; the change of look takes 180 ms.
class ActivityFilterChip : public QWidget {
    Q_OBJECT

public:
    static constexpr int changeMs = 180;

    ActivityFilterChip(const QString &label, std::function<void()> onTap, QWidget *parent = nullptr);

    bool isChosen() const { return m_chosen; }
    void setChosen(bool chosen);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TapFeedback m_tap;
    TextBlock m_label;
    bool m_chosen = false;
    qreal m_emphasis = 0;
    QVariantAnimation m_change;
};

} // namespace quillmar
