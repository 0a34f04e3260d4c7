#pragma once

#include <QWidget>

namespace quillmar {

// The product mark in `accent`: a ring crossed by a stroke from lower left to upper right.
class QuillmarLogo : public QWidget {
    Q_OBJECT

public:
    explicit QuillmarLogo(qreal side, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_side;
};

} // namespace quillmar
