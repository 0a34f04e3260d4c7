#pragma once

#include <QPoint>
#include <QSize>

namespace quillmar::host {

// A monitor's work area in physical pixels; right and bottom lie just outside it.
struct WorkArea {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The primary monitor's work area and its DPI (96 at 100 % scaling).
struct PrimaryWorkArea {
    WorkArea area;
    double dpi = 96.0;
};

// The logical origin that centres a window of the given logical size in the work area, or
// puts it at the area's left or top edge where the area is too narrow or too low.
QPoint WindowOrigin(const PrimaryWorkArea &primary, QSize size);

// The primary screen as Qt reports it.
PrimaryWorkArea PrimaryScreenWorkArea();

} // namespace quillmar::host
