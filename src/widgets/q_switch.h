#pragma once

#include "widgets/tap_feedback.h"

#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace quillmar {

// The on/off switch. A click asks the owner to change the value through onChanged; the switch
// moves only when the owner sets the new value. Without onChanged clicks are ignored and the
// switch looks the same.
class QSwitch : public QWidget {
    Q_OBJECT

public:
    static constexpr int trackWidth = 46;
    static constexpr int trackHeight = 28;
    static constexpr int moveDurationMs = 200;

    QSwitch(bool value, std::function<void(bool)> onChanged, QWidget *parent = nullptr);

    bool value() const { return m_value; }
    void setValue(bool value);
    void setOnChanged(std::function<void(bool)> onChanged);

    // Where the knob is: 0 at the off end, 1 at the on end.
    qreal position() const { return m_position; }

    QSize sizeHint() const override { return {trackWidth, trackHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TapFeedback m_tap;
    bool m_value;
    std::function<void(bool)> m_onChanged;
    qreal m_position;
    QVariantAnimation m_move;
};

} // namespace quillmar
