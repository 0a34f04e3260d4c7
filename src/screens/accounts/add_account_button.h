#pragma once

#include "widgets/tap_feedback.h"

#include <QWidget>

#include <functional>

namespace quillmar {

// The dashed tile below the home screen's accounts that leads to adding one.
class AddAccountButton : public QWidget {
    Q_OBJECT

public:
    explicit AddAccountButton(std::function<void()> onAdd, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TapFeedback m_tap;
};

} // namespace quillmar
