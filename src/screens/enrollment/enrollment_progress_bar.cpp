/*
 * Draws a progress value that slides instead of jumping. setValue() stores the target and starts
 * the animation, whose ticks move the shown value and request a repaint; painting reads only the
 * shown value.
 */
#include "screens/enrollment/enrollment_progress_bar.h"

#include "theme/theme_scope.h"

#include <QPainter>

#include <algorithm>

namespace quillmar {

EnrollmentProgressBar::EnrollmentProgressBar(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_slide.setDuration(slideMs);
    m_slide.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shown = value.toReal();
        update();
    });
}

void EnrollmentProgressBar::setValue(qreal value)
{
    value = std::clamp(value, 0.0, 1.0);
    // qFuzzyCompare is relative and does not work against 0, so both sides are shifted by 1.
    // Setting the same target again leaves a running slide alone.
    if (qFuzzyCompare(value + 1, m_target + 1))
        return;
    m_target = value;
    m_slide.stop();
    // Starts from what is on screen: a slide from 0.2 to 0.5 interrupted at 0.4 continues from 0.4
    // without a jump.
    m_slide.setStartValue(m_shown);
    m_slide.setEndValue(value);
    m_slide.start();
}

void EnrollmentProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const AppColors &c = AppColorsX::c(this);
    const QRectF track(rect());
    painter.setBrush(c.border);
    painter.drawRoundedRect(track, 4, 4);
    if (m_shown <= 0)
        return;
    painter.setBrush(c.accent);
    painter.drawRoundedRect(QRectF(0, 0, track.width() * m_shown, track.height()), 4, 4);
}

} // namespace quillmar
