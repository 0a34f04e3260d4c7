#pragma once

#include "widgets/shown_loop.h"

#include <QWidget>

namespace quillmar {

// The busy indicator: an accent arc that grows, shrinks and turns around a faint track.
class Spinner : public QWidget {
    Q_OBJECT

public:
    Spinner(qreal diameter, qreal strokeWidth, QWidget *parent = nullptr);

    const ShownLoop &loop() const { return m_loop; }
    QColor trackColour() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_diameter;
    qreal m_strokeWidth;
    ShownLoop m_loop;
};

} // namespace quillmar
