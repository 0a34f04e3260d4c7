#pragma once

#include <QWidget>

class QVBoxLayout;

namespace quillmar {

// The frame of the enrollment screens: the app background, a list that scrolls when the window
// is short and otherwise fills its height, and a fixed area under it for the bottom control.
class ScreenFrame : public QWidget {
    Q_OBJECT

public:
    static constexpr int sideMargin = 24;

    // Fills `screen`.
    explicit ScreenFrame(QWidget *screen);

    QVBoxLayout *list() const { return m_list; }
    QVBoxLayout *bottom() const { return m_bottom; }

private:
    QVBoxLayout *m_list;
    QVBoxLayout *m_bottom;
};

// Whether the screen is still on its navigator: a result that arrives for a screen that was
// popped or replaced changes nothing.
bool isMounted(const QWidget *screen);

// `child` centred in a row, at most `maxWidth` wide; its height follows the width it gets.
QWidget *centredNarrow(QWidget *child, int maxWidth);

// Pops every route above the navigator's first one.
void popToFirstRoute(QWidget *screen);

} // namespace quillmar
