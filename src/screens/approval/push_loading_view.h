#pragma once

#include <QWidget>

namespace quillmar {

class StyledText;

// A spinner above a short text, while the request is fetched or the answer is sent.
class PushLoadingView : public QWidget {
    Q_OBJECT

public:
    explicit PushLoadingView(const QString &text, QWidget *parent = nullptr);

    QString text() const;

private:
    StyledText *m_text;
};

} // namespace quillmar
