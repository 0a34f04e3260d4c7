#pragma once

#include <QRectF>
#include <QWidget>

namespace quillmar {

// Darkens the camera picture everywhere except a rounded hole; lets the pointer through.
class ScannerScrim : public QWidget {
    Q_OBJECT

public:
    static constexpr QRgb colour = 0x8C000000;
    static constexpr qreal holeRadius = 26;

    explicit ScannerScrim(const QRectF &hole = {}, QWidget *parent = nullptr);

    QRectF hole() const { return m_hole; }
    void setHole(const QRectF &hole);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF m_hole;
};

} // namespace quillmar
