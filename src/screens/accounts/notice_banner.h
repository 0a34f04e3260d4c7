#pragma once

#include "theme/app_icon.h"
#include "widgets/tap_feedback.h"

#include <QWidget>

#include <functional>

namespace quillmar {

class IconButton;
class StyledText;

// A notice of the home screen in the warning colours: an icon and the text, with a close button
// when it can be dismissed, and tappable as a whole when it leads somewhere.
class NoticeBanner : public QWidget {
    Q_OBJECT

public:
    NoticeBanner(AppIcon icon, std::function<void()> onDismiss = {}, std::function<void()> onTap = {},
                 QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    AppIcon icon() const { return m_icon; }
    // Null without a dismiss action.
    IconButton *dismissButton() const { return m_dismiss; }

    // As high as the text needs at the width the banner has been given.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    AppIcon m_icon;
    TapFeedback m_tap;
    StyledText *m_text;
    IconButton *m_dismiss = nullptr;
};

} // namespace quillmar
