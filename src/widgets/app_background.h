#pragma once

#include <QWidget>

namespace quillmar {

// The screens' background: `bg` under a soft accent glow from the top left. The child (taken
// over) is never wider than 560: wider areas inset it equally on both sides.
class AppBackground : public QWidget {
    Q_OBJECT

public:
    static constexpr int contentLimit = 560;

    explicit AppBackground(QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void place();

    QWidget *m_child;
};

} // namespace quillmar
