#pragma once

#include "theme/color_ref.h"

#include <QVariantAnimation>
#include <QWidget>

namespace quillmar {

struct CountdownRingOptions {
    qreal diameter = 30;
    qreal strokeWidth = 3;
    ColorRef colour = &AppColors::accent;
    QWidget *centre = nullptr;   // sits centred on the ring; taken over
    bool animate = false;        // slide the arc to a new value over 1 s and fade colours over 300 ms
};

// A ring that shows how much time is left: a track and, clockwise from 12 o'clock, an arc for the
// fraction left (clamped to 0 to 1). The first value shows at once.
class CountdownRing : public QWidget {
    Q_OBJECT

public:
    static constexpr int slideDurationMs = 1000;
    static constexpr int fadeDurationMs = 300;

    CountdownRing(qreal progress, CountdownRingOptions options = {}, QWidget *parent = nullptr);

    void setProgress(qreal progress);
    void setColour(ColorRef colour);
    // The fraction the arc shows now, which trails the set value while it slides.
    qreal shownProgress() const { return m_shown; }
    QColor shownColour() const;
    QColor trackColour() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void placeCentre();

    CountdownRingOptions m_options;
    qreal m_shown;
    QVariantAnimation m_slide;
    QColor m_fadeFrom;
    QVariantAnimation m_fade;
};

} // namespace quillmar
