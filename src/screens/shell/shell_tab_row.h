#pragma once

#include "theme/app_icon.h"
#include "widgets/tap_feedback.h"
#include "widgets/text_block.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace quillmar {

class SourcedTimer;
class TimerSource;

// One tab of the main shell's side bar: its icon and label, drawn selected or not, with its
// tooltip after the pointer rests on it for 600 ms.
class ShellTabRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int tooltipDelayMs = 600;
    static constexpr int rowHeight = 40;

    struct Look {
        QString label;
        AppIcon icon;
        AppIcon selectedIcon;
        QString tooltip;
    };

    ShellTabRow(Look look, TimerSource &timers, std::function<void()> onTap, QWidget *parent = nullptr);
    ~ShellTabRow() override;

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    const Look &look() const { return m_look; }
    bool showsFocus() const { return m_tap.showsFocus(); }

    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showTooltip();

    Look m_look;
    TapFeedback m_tap;
    TextBlock m_label;
    std::unique_ptr<SourcedTimer> m_tooltipTimer;
    bool m_selected = false;
};

} // namespace quillmar
