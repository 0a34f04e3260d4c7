#pragma once

#include "widgets/shown_loop.h"

#include <QWidget>

namespace quillmar {

// A glowing accent bar that sweeps down and back up over the area, once each way per period. It
// lets the pointer through.
class ScanLine : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal barHeight = 2;
    static constexpr qreal glowBlur = 12;

    ScanLine(qreal startFraction, qreal widthFraction, int periodMs, QWidget *parent = nullptr);

    const ShownLoop &loop() const { return m_loop; }
    // Where the bar's top is in the free height (0 top, 1 bottom) at the loop's position.
    qreal barFraction() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_start;
    qreal m_width;
    ShownLoop m_loop;   // one period down, one back up
};

} // namespace quillmar
