#pragma once

#include <QWidget>

class QVBoxLayout;

namespace quillmar {

// Rows in a column on a full-width card surface, with a hairline above and below and none at
// the sides.
class RowGroup : public QWidget {
    Q_OBJECT

public:
    explicit RowGroup(QWidget *parent = nullptr);

    // Takes the row over.
    void add(QWidget *row);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_rows;
};

} // namespace quillmar
