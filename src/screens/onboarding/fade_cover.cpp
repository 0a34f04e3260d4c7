/*
 * Fades a new page in by laying a picture of the old screen over it and lowering the picture's
 * opacity.
 */
#include "screens/onboarding/fade_cover.h"

#include "widgets/navigator.h"

#include <QEvent>
#include <QPainter>

namespace quillmar {

FadeCover::FadeCover(QPixmap picture, QWidget *page) : QWidget(page), m_picture(std::move(picture))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(page->rect());
    // Only lifts the cover above children the page already has, so the page must be fully built
    // first.
    raise();
    page->installEventFilter(this);

    m_fade.setDuration(durationMs);
    m_fade.setStartValue(1.0);
    m_fade.setEndValue(0.0);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // The default easing is linear, so halfway through, at 210 ms, the opacity is 0.5.
        m_opacity = value.toReal();
        update();
    });
    connect(&m_fade, &QVariantAnimation::finished, this, &QObject::deleteLater);
    m_fade.start();
}

bool FadeCover::eventFilter(QObject *watched, QEvent *event)
{
    // The page is sized once its route is placed; the cover follows it.
    if (event->type() == QEvent::Resize)
        setGeometry(static_cast<QWidget *>(watched)->rect());
    // The base class returns false, so the page still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void FadeCover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    painter.drawPixmap(rect(), m_picture);
}

std::unique_ptr<Route> fadeInRoute(std::unique_ptr<QWidget> page, QWidget &from)
{
    // The page owns the cover as its parent, and must be used before it is moved into the route.
    new FadeCover(from.grab(), page.get());
    return std::make_unique<Route>(std::move(page));
}

} // namespace quillmar
