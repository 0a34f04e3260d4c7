#pragma once

#include "app/app_theme_mode.h"

#include <QList>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace quillmar {

// The three theme choices in a rounded track; the chosen one is raised and the raise slides to
// a new choice. A tap asks the owner through onChosen; the choice moves when the owner sets it.
class ThemeSegments : public QWidget {
    Q_OBJECT

public:
    static constexpr int slideDurationMs = 180;

    explicit ThemeSegments(std::function<void(AppThemeMode)> onChosen, QWidget *parent = nullptr);

    AppThemeMode mode() const { return m_mode; }
    void setMode(AppThemeMode mode);
    // The tappable segment of a mode, for the keyboard and tests.
    QWidget *segment(AppThemeMode mode) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF raisedRect() const;

    QList<QWidget *> m_segments;
    AppThemeMode m_mode = AppThemeMode::dark;
    qreal m_position = 1;   // the raise's place in segments, animated between them
    QVariantAnimation m_slide;
};

} // namespace quillmar
