#pragma once

#include "widgets/shown_loop.h"

#include <QWidget>

namespace quillmar {

// An accent ring that grows from its diameter to 1.9 times it while fading out, once per period,
// then stays invisible for the last 30% of the period. The widget is as large as the grown ring
// and is meant to sit centred behind what it pulses around; it lets the pointer through. Made
// lower than that, to keep clear of text above and below, the ring fades out towards its top
// and bottom edges instead of ending in a cut. Each step repaints only the square the ring
// covers and covered, and nothing while it is invisible.
class PulseRing : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal maxScale = 1.9;

    PulseRing(qreal diameter, qreal strokeWidth, int periodMs, QWidget *parent = nullptr);

    const ShownLoop &loop() const { return m_loop; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The square the ring covers at `position` of its period; empty while it is invisible.
    QRect ringBounds(qreal position) const;
    void repaintRing();

    qreal m_diameter;
    qreal m_strokeWidth;
    ShownLoop m_loop;
    QRect m_ringBounds;   // as last asked to be painted
};

} // namespace quillmar
