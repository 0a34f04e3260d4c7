#pragma once

#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>

namespace quillmar {

class Route;

// A picture of the screen being replaced, laid over its successor and fading out, so that the
// successor fades in over it. It lets every input through and removes itself when done.
class FadeCover : public QWidget {
    Q_OBJECT

public:
    static constexpr int durationMs = 420;

    FadeCover(QPixmap picture, QWidget *page);

    qreal opacity() const { return m_opacity; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
    qreal m_opacity = 1;
    QVariantAnimation m_fade;
};

// A route that fades `page` in over what `from` shows now.
std::unique_ptr<Route> fadeInRoute(std::unique_ptr<QWidget> page, QWidget &from);

} // namespace quillmar
