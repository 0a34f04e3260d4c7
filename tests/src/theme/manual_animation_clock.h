#pragma once

#include <QAbstractAnimation>
#include <QCoreApplication>

namespace quillmar::test {

// Drives every Qt animation of the test by hand: time stands still until the test advances it.
class ManualAnimationClock : public QAnimationDriver {
public:
    ManualAnimationClock() { install(); }
    ~ManualAnimationClock() override { uninstall(); }

    qint64 elapsed() const override { return m_elapsed; }

    void advanceBy(qint64 milliseconds)
    {
        // Animations started since the last step join the timer through a queued call.
        QCoreApplication::processEvents();
        m_elapsed += milliseconds;
        advance();
    }

private:
    qint64 m_elapsed = 0;
};

} // namespace quillmar::test
