#pragma once

#include <QWidget>

class QLineEdit;

namespace quillmar {

class IconButton;

// The home screen's search box: a search icon, a single-line field without outline and, while
// it holds text, a button that empties it. The box is outlined in the accent while the field
// has the focus.
class AccountSearchField : public QWidget {
    Q_OBJECT

public:
    explicit AccountSearchField(QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    IconButton *clearButton() const { return m_clear; }
    // Leaves the caret where it is when the text is already `text`.
    void setText(const QString &text);

signals:
    // Every change of the text, typed or cleared.
    void textChanged(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyPalette();

    QLineEdit *m_edit;
    IconButton *m_clear;
};

} // namespace quillmar
