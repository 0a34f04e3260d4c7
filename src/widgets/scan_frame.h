#pragma once

#include <QWidget>

namespace quillmar {

class ScanLine;

// The scan window: an accent corner mark at each corner and a sweeping scan line.
class ScanFrame : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal markSize = 36;

    explicit ScanFrame(qreal side, QWidget *parent = nullptr);

    ScanLine *scanLine() const { return m_scanLine; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ScanLine *m_scanLine;
};

} // namespace quillmar
