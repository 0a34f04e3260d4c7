#pragma once

#include <QWidget>

class QVBoxLayout;

namespace quillmar {

// The frame of the account screens' sheets: the `sheet` surface with a hairline along its top,
// the content in a column at its natural height, and a drag handle above it only when it is
// not shown as a dialog.
class SheetShell : public QWidget {
    Q_OBJECT

public:
    explicit SheetShell(QWidget *parent = nullptr);

    // Where the content goes.
    QVBoxLayout *column() const { return m_column; }
    QWidget *handle() const { return m_handle; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_handle;
    QVBoxLayout *m_column;
};

} // namespace quillmar
