#pragma once

#include "widgets/text_block.h"

#include <QWidget>

namespace quillmar {

// A `success` dot and the word "Push": push approvals are on.
class PushBadge : public QWidget {
    Q_OBJECT

public:
    explicit PushBadge(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TextBlock m_label;
};

} // namespace quillmar
