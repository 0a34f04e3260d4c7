/*
 * Builds the common layout of a screen and finds its place in navigation. The frame nests a
 * background, a scroll area and a bottom strip, and hands out two layouts for the screen to fill.
 * The free functions look up the route or navigator afresh on each call.
 */
#include "screens/enrollment/screen_frame.h"

#include "widgets/app_background.h"
#include "widgets/navigator.h"
#include "widgets/route.h"
#include "widgets/thin_scroll_bar.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quillmar {

ScreenFrame::ScreenFrame(QWidget *screen) : QWidget(screen)
{
    // Installed on the screen itself, which must not have a layout yet.
    auto *outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(this);
    auto *own = new QVBoxLayout(this);
    own->setContentsMargins(0, 0, 0, 0);

    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    own->addWidget(new AppBackground(inner));

    auto *area = new QScrollArea;
    area->setAutoFillBackground(false);
    auto *content = new QWidget;
    m_list = new QVBoxLayout(content);
    m_list->setContentsMargins(sideMargin, 16, sideMargin, 16);
    m_list->setSpacing(0);
    // The content's layout has to be in place before this call, or the content may not show.
    area->setWidget(content);
    styleScrollArea(*area);
    column->addWidget(area, 1);

    auto *bottomArea = new QWidget;
    m_bottom = new QVBoxLayout(bottomArea);
    m_bottom->setContentsMargins(sideMargin, 4, sideMargin, 24);
    m_bottom->setSpacing(8);
    column->addWidget(bottomArea);
}

QWidget *centredNarrow(QWidget *child, int maxWidth)
{
    // Not an aligned item: a layout would ask an aligned item its height for the full width.
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    child->setMaximumWidth(maxWidth);
    // Takes nearly all the width up to maxWidth: in a row 600 wide with a limit of 400, each
    // stretch gets 100.
    layout->addWidget(child, 100);
    layout->addStretch(1);
    return row;
}

// Null counts as not mounted, so a QPointer to a deleted screen can be passed.
bool isMounted(const QWidget *screen)
{
    const Route *route = screen ? Route::of(screen) : nullptr;
    return route && route->navigator();
}

void popToFirstRoute(QWidget *screen)
{
    if (Navigator *navigator = Navigator::of(screen))
        navigator->popUntilFirst();
}

} // namespace quillmar
