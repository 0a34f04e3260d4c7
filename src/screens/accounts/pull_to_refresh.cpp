/*
 * Watches the wheel events of a scroll area's viewport and adds up the upward movement made while
 * the list already stands at its top. Once the sum reaches the threshold, the same refresh() runs
 * that callers can start themselves. The filter answers false for wheel events, so the area still
 * gets them.
 */
#include "screens/accounts/pull_to_refresh.h"

#include "widgets/spinner.h"

#include <QAbstractScrollArea>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QWheelEvent>

namespace quillmar {

PullToRefresh::PullToRefresh(QAbstractScrollArea *area, QWidget *indicator, Reload reload)
    : QObject(area), m_area(area), m_indicator(indicator), m_reload(std::move(reload))
{
    if (m_indicator)
        m_indicator->hide();
    area->viewport()->installEventFilter(this);
}

QWidget *PullToRefresh::makeIndicator()
{
    auto *indicator = new QWidget;
    auto *row = new QHBoxLayout(indicator);
    row->setContentsMargins(0, 4, 0, 12);
    row->addWidget(new Spinner(22, 2), 0, Qt::AlignHCenter);
    return indicator;
}

void PullToRefresh::refresh()
{
    if (m_refreshing)
        return;
    // Set before the reload is called, so a second call made meanwhile returns early.
    m_refreshing = true;
    if (m_indicator)
        m_indicator->show();
    // With this object as context, the callback is dropped if it is destroyed before the reload
    // ends.
    QCoro::connect(m_reload(), this, [this] {
        m_refreshing = false;
        if (m_indicator)
            m_indicator->hide();
    });
}

bool PullToRefresh::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel)
        return QObject::eventFilter(watched, event);
    const auto *wheel = static_cast<QWheelEvent *>(event);
    // A fling's momentum after the fingers left the touchpad is not a pull.
    if (wheel->phase() == Qt::ScrollBegin || wheel->phase() == Qt::ScrollMomentum)
        m_pulled = 0;
    const int up = wheel->angleDelta().y();
    const QScrollBar *bar = m_area->verticalScrollBar();
    if (m_refreshing || up <= 0 || bar->value() > bar->minimum() || wheel->phase() == Qt::ScrollMomentum) {
        m_pulled = 0;
        return false;
    }
    // Touchpad steps of 50, 50 and 30 add up to 130 and start a reload on the third.
    m_pulled += up;
    if (m_pulled >= threshold) {
        m_pulled = 0;
        refresh();
    }
    return false;
}

} // namespace quillmar
