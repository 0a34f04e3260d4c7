#pragma once

#include <QWidget>

namespace quillmar {

// A 1-high line in `divider`, inset on both sides.
class InsetDivider : public QWidget {
    Q_OBJECT

public:
    explicit InsetDivider(int inset, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {2 * m_inset, 1}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_inset;
};

} // namespace quillmar
