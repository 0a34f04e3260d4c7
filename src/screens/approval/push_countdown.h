#pragma once

#include <QWidget>

namespace quillmar {

class CountdownRing;

// The request's countdown: an animated ring with the seconds left in its centre above the word
// "SECONDS". It has a fixed size, so the countdown never moves anything around it.
class PushCountdown : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal diameter = 126;
    static constexpr qreal strokeWidth = 7;

    // Accent while more than 10 seconds are left, warning from 10 down. The first time shows at once.
    PushCountdown(qint64 secondsLeft, qreal progress, QWidget *parent = nullptr);

    void setTime(qint64 secondsLeft, qreal progress);

    CountdownRing *ring() const { return m_ring; }
    QString secondsText() const;

private:
    class Centre;

    Centre *m_centre;
    CountdownRing *m_ring;
};

} // namespace quillmar
