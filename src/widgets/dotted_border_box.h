#pragma once

#include <QWidget>

namespace quillmar {

// The child (taken over) with a dashed `borderStrong` outline drawn over it.
class DottedBorderBox : public QWidget {
    Q_OBJECT

public:
    DottedBorderBox(QWidget *child, qreal radius, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_child;
    QWidget *m_outline;
};

} // namespace quillmar
