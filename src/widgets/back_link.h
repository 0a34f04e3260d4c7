#pragma once

#include "widgets/tap_feedback.h"
#include "widgets/text_block.h"

#include <QWidget>

namespace quillmar {

// "‹ Label" at the start of a screen: asks the navigator to pop the current route, which a route
// may refuse.
class BackLink : public QWidget {
    Q_OBJECT

public:
    explicit BackLink(const QString &label, QWidget *parent = nullptr);

    QString label() const { return m_label.text(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TapFeedback m_tap;
    TextBlock m_label;
};

} // namespace quillmar
