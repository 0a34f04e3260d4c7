#pragma once

#include "theme/color_ref.h"
#include "widgets/tap_feedback.h"

#include <QMargins>
#include <QWidget>

#include <functional>
#include <optional>

namespace quillmar {

struct QCardOptions {
    QMargins padding{};
    qreal radius = 0;
    std::function<void()> onTap{};         // none: the card is inert
    std::optional<ColorRef> borderColor{}; // none: `border`
    bool clip = false;                     // clip the child to the rounded shape
};

// A surface in `card` with a hairline border around one child (the card takes it over).
class QCard : public QWidget {
    Q_OBJECT

public:
    explicit QCard(QWidget *child, QCardOptions options = {}, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    void setOnTap(std::function<void()> onTap);
    void setBorderColor(std::optional<ColorRef> colour);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void clipChild();

    QWidget *m_child;
    QCardOptions m_options;
    TapFeedback m_tap;
};

} // namespace quillmar
