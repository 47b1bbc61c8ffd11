/*
 * Lists the desktop's monitors as a flat array of 8 doubles each and picks one monitor from such
 * an array. Window_FindBestMonitor reads only fields 4-7, so the array from
 * Display_GetMonitorRects can be passed on unchanged, and the index it returns counts in the same
 * order.
 */
#include "game/Display.h"

#include <algorithm>
#include <cmath>

#include "os/user32/User32.h"

int32_t Display_GetMonitorRects(double x1, double y1, double x2, double y2, std::vector<double>* out) {
    std::vector<RECT> monitors;
    DISPLAY_DEVICEW device{};
    // EnumDisplayDevicesW requires the structure's size to be set before the call.
    device.cb = sizeof(device);
    for (DWORD i = 0; EnumDisplayDevicesW(nullptr, i, &device, 0); ++i) {
        if (!(device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP)) continue;
        DEVMODEW mode{};
        if (!EnumDisplaySettingsW(device.DeviceName, ENUM_REGISTRY_SETTINGS, &mode)) continue;
        monitors.push_back(RECT{mode.dmPosition.x, mode.dmPosition.y, mode.dmPosition.x + int32_t(mode.dmPelsWidth),
                                mode.dmPosition.y + int32_t(mode.dmPelsHeight)});
    }
    if (out) {
        // The zero fill drops earlier contents and already supplies the overlap fields for
        // monitors the rectangle misses.
        out->assign(monitors.size() * 8, 0.0);
        for (size_t i = 0; i < monitors.size(); ++i) {
            const RECT& m = monitors[i];
            double* f = out->data() + i * 8;
            f[4] = m.left;
            f[5] = m.top;
            f[6] = m.right;
            f[7] = m.bottom;
            if (x2 > m.left && m.right > x1 && y2 > m.top && m.bottom > y1) {
                f[0] = std::max(x1, double(m.left));
                f[1] = std::max(y1, double(m.top));
                f[2] = std::min(double(m.right), x2);
                f[3] = std::min(double(m.bottom), y2);
            }
        }
    }
    return int32_t(monitors.size());
}

int32_t Window_FindBestMonitor(double x, double y, double width, double height, int32_t n, const double* monitors,
                               bool allowNearest) {
    if (n < 1 || !monitors) return -1;
    double right = x + width, bottom = y + height;
    int32_t best = -1;
    double bestArea = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const double* m = monitors + size_t(i) * 8;
        double w = std::min(right, m[6]) - std::max(x, m[4]);
        double h = std::min(bottom, m[7]) - std::max(y, m[5]);
        // A rectangle without area is skipped for every monitor, leaving the choice to the
        // distance pass, where a monitor containing it has distance 0.
        if (w <= 0.0 || h <= 0.0) continue;
        if (w * h > bestArea) {
            bestArea = w * h;
            best = i;
        }
    }
    if (best >= 0 || !allowNearest) return best;
    double bestDistance = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const double* m = monitors + size_t(i) * 8;
        // Each gap is 0 where the spans meet. For a monitor ending at 1920 by 1080, a rectangle
        // starting at (2000, 1140) has gaps 80 and 60, so its distance is 100.
        double dx = x > m[6] ? x - m[6] : m[4] > right ? m[4] - right : 0.0;
        double dy = y > m[7] ? y - m[7] : m[5] > bottom ? m[5] - bottom : 0.0;
        double d = std::sqrt(dx * dx + dy * dy);
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}
