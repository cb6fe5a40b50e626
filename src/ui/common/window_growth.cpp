#include "ui/common/window_growth.h"

#include <algorithm>

namespace kxra::ui {

GrowthPlacement growthPlacement(QStringView platform)
{
    if (platform.startsWith(u"wayland"))
        return GrowthPlacement::ShownAtFullSize;
    if (platform == u"xcb" || platform == u"windows")
        return GrowthPlacement::KeepOnScreen;
    return GrowthPlacement::Resize; // offscreen, minimal, VNC: no window manager to meet
}

namespace {

int keptOnAxis(int start, int length, int areaStart, int areaLength)
{
    if (length >= areaLength)
        return areaStart;
    return std::clamp(start, areaStart, areaStart + areaLength - length);
}

} // namespace

QPoint keptOnScreen(QRect frame, QRect area)
{
    return { keptOnAxis(frame.x(), frame.width(), area.x(), area.width()),
        keptOnAxis(frame.y(), frame.height(), area.y(), area.height()) };
}

} // namespace kxra::ui
