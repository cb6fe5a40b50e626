#include "platform/keyboard_indicator.h"

#include "platform/linux/x11_session.h"

#include <X11/XKBlib.h>

#include <cstdlib>
#include <mutex>

namespace kxra::platform {

namespace {

// Without the toolkit's connection, one of our own for the whole process: the indicator
// is read twice a second while a password is typed.
Display* ownDisplay()
{
    static std::once_flag opened;
    static Display* display = nullptr;
    std::call_once(opened, [] {
        const char* name = std::getenv("DISPLAY");
        if (name != nullptr && *name != '\0')
            display = XOpenDisplay(name);
    });
    return display;
}

} // namespace

std::optional<bool> windowSystemCapsLock()
{
    Display* display = sharedX11Display();
    if (display == nullptr) {
        // Our windows are on a Wayland compositor: its Xwayland server learns the
        // keyboard's state only while one of its own windows has the focus, so what it
        // says about Caps Lock here may be stale. No answer is better than a wrong one.
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if (wayland != nullptr && *wayland != '\0')
            return std::nullopt;
        display = ownDisplay();
    }
    if (display == nullptr)
        return std::nullopt;
    const Atom capsLock = XInternAtom(display, "Caps Lock", False);
    int on = 0;
    if (!XkbGetNamedIndicator(display, capsLock, nullptr, &on, nullptr, nullptr))
        return std::nullopt;
    return on != 0;
}

} // namespace kxra::platform
