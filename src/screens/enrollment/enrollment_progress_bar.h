#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace quillmar {

// A bar 6 high with round ends: a `border` track and an `accent` value that slides to each new
// value over 400 ms.
class EnrollmentProgressBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int slideMs = 400;

    explicit EnrollmentProgressBar(QWidget *parent = nullptr);

    // Clamped to 0..1.
    void setValue(qreal value);
    qreal value() const { return m_target; }
    qreal shownValue() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_target = 0;
    qreal m_shown = 0;
    QVariantAnimation m_slide;
};

} // namespace quillmar
