#pragma once

#include "theme/app_icon.h"
#include "theme/color_ref.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>

class QTimer;

namespace quillmar {

class IconView;
class StyledText;

struct SnackBarOptions {
    std::optional<AppIcon> icon{};
    ColorRef colour = &AppColors::borderStrong;   // the icon's colour; the border at 30% of it
    std::chrono::milliseconds duration{4000};
};

// The one transient message at the bottom of a window, drawn in the window's message layer: a
// floating bar on the raised surface. Showing a new one replaces the one on screen.
class SnackBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int margin = 24;
    static constexpr int maxWidth = 560;

    // Shows `text` at the bottom of `context`'s window.
    static SnackBar *show(QWidget *context, const QString &text, SnackBarOptions options = {});
    // A failure: the error icon in the danger colour.
    static SnackBar *showFailure(QWidget *context, const QString &text);
    // Removes the message shown in `context`'s window, if any.
    static void hide(QWidget *context);
    // The message on screen in `context`'s window, or null.
    static SnackBar *current(const QWidget *context);

    QString text() const;
    std::optional<AppIcon> icon() const { return m_options.icon; }
    const SnackBarOptions &options() const { return m_options; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    SnackBar(QWidget *host, const QString &text, SnackBarOptions options);
    void place();

    SnackBarOptions m_options;
    StyledText *m_text;
    QTimer *m_timer;
};

} // namespace quillmar
