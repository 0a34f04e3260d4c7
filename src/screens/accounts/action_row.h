#pragma once

#include "theme/app_icon.h"
#include "theme/color_ref.h"
#include "widgets/tap_feedback.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace quillmar {

class Spinner;
class StyledText;

// A tappable row of an action: its icon and text, with a chevron unless it has a colour of
// its own (a destructive action). While its action runs it shows a spinner and is inert.
class ActionRow : public QWidget {
    Q_OBJECT

public:
    ActionRow(AppIcon icon, const QString &text, std::function<void()> action,
              std::optional<ColorRef> colour = std::nullopt, QWidget *parent = nullptr);

    QString text() const;
    void setBusy(bool busy);
    bool isBusy() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TapFeedback m_tap;
    std::function<void()> m_action;
    StyledText *m_text;
    Spinner *m_spinner;
};

} // namespace quillmar
