#pragma once

// How a window whose layout grows stays on the screen. Where the program may place its
// windows (X11, Windows) a grown frame is moved back into the screen's work area before
// it grows. A Wayland compositor places a window only when it is first shown, by the
// size it has then, and never lets the program move it: there the window is shown at
// the largest size its layouts reach and keeps it, each layout showing its part.

#include <QPoint>
#include <QRect>
#include <QStringView>

namespace kxra::ui {

enum class GrowthPlacement { Resize, KeepOnScreen, ShownAtFullSize };

// platform: QGuiApplication::platformName().
GrowthPlacement growthPlacement(QStringView platform);

// The top left that puts the frame into the area, moving it as little as needed; a
// frame larger than the area keeps its top left corner in it.
QPoint keptOnScreen(QRect frame, QRect area);

} // namespace kxra::ui
