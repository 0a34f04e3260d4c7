#pragma once

#include <QPen>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

namespace quillmar {

class StyledText;

struct LabelledFieldOptions {
    enum class InputAction { done, next };   // next: Enter moves the focus on

    QString hint{};
    QString caption{};                // shown below the field while there is no error
    QString error{};
    bool autofocus = false;
    bool monospace = false;
    Qt::InputMethodHints inputHints = Qt::ImhNone;   // the keyboard type
    InputAction inputAction = InputAction::done;
    bool autocorrect = true;
    int maxLines = 1;
    bool obscure = false;             // bullets for the characters, one line, no suggestions
};

// A text field with its label above and a caption or an error below.
class LabelledField : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal outlineRadius = 13;

    explicit LabelledField(const QString &label, LabelledFieldOptions options = {}, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    QString error() const { return m_options.error; }
    void setError(const QString &error);
    void setCaption(const QString &caption);

    // The editor: a QLineEdit for one line, else a QPlainTextEdit.
    QWidget *editor() const;
    QLineEdit *lineEdit() const { return m_lineEdit; }
    QPlainTextEdit *textEdit() const { return m_textEdit; }

    bool isCaptionShown() const;
    bool isErrorShown() const;
    // The outline as it is drawn now: at rest or focused, plain or in error.
    QPen outlinePen() const;

signals:
    // The user changed the text (not setText).
    void changed(const QString &text);
    void submitted(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createLineEdit();
    void createTextEdit();
    QFont editorFont() const;
    void applyPalette();
    void fitTextEdit();
    void refreshSubtext();

    LabelledFieldOptions m_options;
    StyledText *m_label;
    QWidget *m_box;
    QLineEdit *m_lineEdit = nullptr;
    QPlainTextEdit *m_textEdit = nullptr;
    StyledText *m_caption;
    StyledText *m_error;
    bool m_autofocused = false;
    bool m_settingText = false;
};

} // namespace quillmar
