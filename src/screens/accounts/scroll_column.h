#pragma once

#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace quillmar {

// A column of views that scrolls vertically on the background below it, without a frame.
class ScrollColumn : public QWidget {
    Q_OBJECT

public:
    explicit ScrollColumn(QWidget *parent = nullptr);

    QScrollArea *scrollArea() const { return m_scroll; }
    QWidget *content() const { return m_content; }
    QVBoxLayout *layout() const { return m_layout; }

private:
    QScrollArea *m_scroll;
    QWidget *m_content;
    QVBoxLayout *m_layout;
};

} // namespace quillmar
