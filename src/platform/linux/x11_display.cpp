#include "platform/linux/x11_session.h"

#include <atomic>
#include <cstdlib>

namespace kxra::platform {

namespace {

std::atomic<Display*> g_shared { nullptr };

int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

void useSharedX11Display(Display* display)
{
    g_shared.store(display);
}

Display* sharedX11Display()
{
    return g_shared.load();
}

X11Session::X11Session()
{
    m_display = sharedX11Display();
    if (m_display == nullptr) {
        const char* name = std::getenv("DISPLAY");
        if (name == nullptr || *name == '\0')
            return;
        m_display = XOpenDisplay(name);
        m_own = m_display != nullptr;
    }
    if (m_display != nullptr)
        m_previous = XSetErrorHandler(ignoreErrors);
}

X11Session::~X11Session()
{
    if (m_display == nullptr)
        return;
    // The errors of our requests arrive before the previous handler is back.
    XSync(m_display, False);
    XSetErrorHandler(m_previous);
    if (m_own)
        XCloseDisplay(m_display);
}

} // namespace kxra::platform
