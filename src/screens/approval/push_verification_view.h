#pragma once

#include <QWidget>

namespace quillmar {

class StyledText;

// Shown while the user verifies with the computer's own method before the answer is signed.
class PushVerificationView : public QWidget {
    Q_OBJECT

public:
    // `method`: the label of the verification the computer offers.
    explicit PushVerificationView(const QString &method, QWidget *parent = nullptr);

    QString title() const;
    QString message() const;

private:
    StyledText *m_title;
    StyledText *m_message;
};

} // namespace quillmar
