/*
 * Checks WindowOrigin against a table of work areas: the window is centred in logical units, or
 * kept at the left or top edge where it does not fit.
 */
#include "window_placement.h"

#include <gtest/gtest.h>

using namespace quillmar::host;

TEST(WindowPlacement, CentresInTheWorkAreaOrKeepsToItsEdge)
{
    // The area is given by its edges in pixels, then the dpi: 96 to 2560 at 144 dpi starts at 96 /
    // 1.5 = 64.
    const struct {
        const char *name;
        PrimaryWorkArea primary;
        QPoint origin;
    } cases[] = {
        {"example at 150 %", {{0, 0, 2560, 1400}, 144}, {513, 106}},
        {"100 %", {{0, 0, 1920, 1040}, 96}, {620, 160}},
        {"200 %", {{0, 0, 3840, 2080}, 192}, {620, 160}},
        {"narrower than the window", {{0, 0, 600, 1000}, 96}, {0, 140}},
        {"lower than the window", {{0, 0, 1920, 700}, 96}, {620, 0}},
        {"too small both ways at 200 %", {{0, 0, 1300, 1400}, 192}, {0, 0}},
        {"taskbar on the left at 150 %", {{96, 0, 2560, 1400}, 144}, {64 + 481, 106}},
        {"taskbar on top", {{0, 48, 1920, 1080}, 96}, {620, 48 + 156}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowOrigin(c.primary, QSize(680, 720)), c.origin);
    }
}
