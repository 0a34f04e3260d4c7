#pragma once

#include "widgets/shown_loop.h"

#include <QWidget>

#include <optional>

namespace quillmar {

// A loading placeholder: a rounded block with a bright band sweeping across it, left to right,
// once every 1300 ms.
class ShimmerBox : public QWidget {
    Q_OBJECT

public:
    static constexpr int periodMs = 1300;

    // Width none: the available width.
    ShimmerBox(std::optional<int> width, int height, qreal radius, QWidget *parent = nullptr);

    const ShownLoop &loop() const { return m_loop; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    ShownLoop m_loop;
};

} // namespace quillmar
