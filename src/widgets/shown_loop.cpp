/*
 * Watches the host's show and hide events and keeps an animation only between them, so a hidden
 * host costs no timer ticks and starts again from 0. Create the loop before its host is shown: it
 * starts on a Show event and doesn't look at whether the host is already visible.
 */
#include "widgets/shown_loop.h"

#include <QEvent>
#include <QWidget>

namespace quillmar {

ShownLoop::ShownLoop(QWidget *host, int periodMs, std::function<void()> step)
    : QObject(host), m_host(host), m_periodMs(qMax(1, periodMs)), m_step(std::move(step))
{
    m_host->installEventFilter(this);
}

qreal ShownLoop::value() const
{
    return m_animation ? m_animation->currentValue().toReal() : 0.0;
}

bool ShownLoop::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host) {
        // A second Show without a Hide between them leaves the running animation at its position.
        if (event->type() == QEvent::Show && !m_animation) {
            m_animation = std::make_unique<QVariantAnimation>();
            m_animation->setStartValue(0.0);
            m_animation->setEndValue(1.0);
            m_animation->setDuration(m_periodMs);
            m_animation->setLoopCount(-1);
            if (m_step)
                connect(m_animation.get(), &QVariantAnimation::valueChanged, m_host, m_step);
            else
                connect(m_animation.get(), &QVariantAnimation::valueChanged, m_host, qOverload<>(&QWidget::update));
            m_animation->start();
        } else if (event->type() == QEvent::Hide) {
            m_animation.reset();
        }
    }
    // The base returns false, so the host still gets its own events.
    return QObject::eventFilter(watched, event);
}

} // namespace quillmar
