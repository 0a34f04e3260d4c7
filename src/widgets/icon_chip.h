#pragma once

#include "theme/color_ref.h"

#include <QWidget>

#include <optional>

namespace quillmar {

// A filled rounded square with one child (taken over) in its centre, usually an icon.
class IconChip : public QWidget {
    Q_OBJECT

public:
    // Fill none: `accentSoft`.
    IconChip(QWidget *child, qreal side, qreal radius, std::optional<ColorRef> fill = std::nullopt, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_child;
    qreal m_radius;
    ColorRef m_fill;
};

} // namespace quillmar
