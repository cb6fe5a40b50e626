#pragma once

#include "platform/linux/x11_display.h"

#include <X11/Xlib.h>

namespace kxra::platform {

// One use of the display, with X errors ignored meanwhile: a window that vanished while
// it was looked at is no reason to end the process.
class X11Session {
public:
    X11Session();
    ~X11Session();
    X11Session(const X11Session&) = delete;
    X11Session& operator=(const X11Session&) = delete;
    // Nothing when there is no display to talk to.
    Display* display() const { return m_display; }

private:
    Display* m_display = nullptr;
    bool m_own = false;
    XErrorHandler m_previous = nullptr;
};

} // namespace kxra::platform
