// The monitors attached to the desktop, for the window built-ins: their rectangles, the part of a rectangle on
// each, and the monitor that best fits a rectangle.
#pragma once

#include <cstdint>
#include <vector>

// Fills out with 8 numbers per monitor in enumeration order: the part of (x1, y1)-(x2, y2) on the monitor (all 0
// when they do not overlap; touching edges do not overlap), then the monitor's left, top, right and bottom.
// Returns the number of monitors (0 without a display).
int32_t Display_GetMonitorRects(double x1, double y1, double x2, double y2, std::vector<double>* out);

// Over n monitors of 8 numbers each (fields 4-7 the rectangle): the first with the largest overlap with the
// rectangle (x, y, width, height); when none overlaps, the nearest one (the first of equal distances) when
// allowNearest is set, else -1. -1 when n is below 1.
int32_t Window_FindBestMonitor(double x, double y, double width, double height, int32_t n, const double* monitors,
                               bool allowNearest);
