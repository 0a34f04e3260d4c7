#pragma once

#include <QObject>
#include <QVariantAnimation>

#include <functional>
#include <memory>

class QWidget;

namespace quillmar {

// A position running from 0 to 1 over a period and again, for as long as its host is shown: the
// animation is created when the host shows and stopped and released when it hides. Each step
// repaints the host, or runs `step` in its place for a host that repaints only what moved.
class ShownLoop : public QObject {
    Q_OBJECT

public:
    ShownLoop(QWidget *host, int periodMs, std::function<void()> step = {});

    // The position in the current period; 0 while the host is hidden.
    qreal value() const;
    bool isRunning() const { return static_cast<bool>(m_animation); }
    int periodMs() const { return m_periodMs; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_host;
    int m_periodMs;
    std::function<void()> m_step;
    std::unique_ptr<QVariantAnimation> m_animation;
};

} // namespace quillmar
