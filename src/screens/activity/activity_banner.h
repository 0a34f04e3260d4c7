#pragma once

#include <QWidget>

#include <functional>

namespace quillmar {

class StyledText;

// The notice of a failed history call, tinted with the warning colours, with a way to retry.
class ActivityBanner : public QWidget {
    Q_OBJECT

public:
    explicit ActivityBanner(std::function<void()> onRetry, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    StyledText *m_text;
};

} // namespace quillmar
