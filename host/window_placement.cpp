/*
 * Works out where a window goes on the primary screen: one function reads the screen in physical
 * pixels, the other turns that into a logical origin.
 */
#include "window_placement.h"

#include <QGuiApplication>
#include <QScreen>

namespace quillmar::host {

// At 192 DPI the scale is 2, so a 3840 by 2080 area is 1920 by 1040 logical; a 1200 by 800 window
// lands at 360, 120.
QPoint WindowOrigin(const PrimaryWorkArea &primary, QSize size)
{
    const double scale = primary.dpi / 96.0;
    const auto &area = primary.area;
    const int width = int((area.right - area.left) / scale);
    const int height = int((area.bottom - area.top) / scale);
    const int x = int(area.left / scale) + (width > size.width() ? (width - size.width()) / 2 : 0);
    const int y = int(area.top / scale) + (height > size.height() ? (height - size.height()) / 2 : 0);
    return {x, y};
}

PrimaryWorkArea PrimaryScreenWorkArea()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a screen the area is empty at 96 DPI, which WindowOrigin turns into 0, 0.
    if (!screen)
        return {};
    // Qt reports logical pixels; the placement rule works from the physical ones.
    const double ratio = screen->devicePixelRatio();
    const QRect area = screen->availableGeometry();
    const auto physical = [ratio](int logical) { return int(logical * ratio); };
    return {{physical(area.x()), physical(area.y()), physical(area.x() + area.width()),
             physical(area.y() + area.height())},
            96.0 * ratio};
}

} // namespace quillmar::host
