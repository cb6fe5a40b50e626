#include "platform/linux/x11_window_finder.h"

#include "platform/linux/x11_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

namespace kxra::platform {

namespace {

constexpr std::size_t TitleLimit = 1023; // titles are read into 1,024-character buffers

// A text property of the window in the given type (8-bit formats only).
std::optional<std::string> textProperty(Display* display, Window window, Atom name, Atom type)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(
            display, window, name, 0, 256, False, type, &actualType, &format, &count, &remaining, &data)
            != Success
        || !data)
        return std::nullopt;
    std::optional<std::string> text;
    if (format == 8 && actualType == type) {
        std::string raw(reinterpret_cast<const char*>(data), count);
        text = raw.substr(0, raw.find('\0'));
    }
    XFree(data);
    return text;
}

// The window manager's list of client windows; without one, the root's children and,
// for frames, their children.
std::vector<Window> topLevelWindows(Display* display)
{
    const Window root = DefaultRootWindow(display);
    std::vector<Window> windows;
    {
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
        if (XGetWindowProperty(display, root, clientList, 0, 65536, False, XA_WINDOW, &actualType, &format,
                &count, &remaining, &data)
                == Success
            && data) {
            // Format-32 properties come back as an array of longs.
            if (format == 32 && actualType == XA_WINDOW) {
                const auto* ids = reinterpret_cast<const Window*>(data);
                windows.assign(ids, ids + count);
            }
            XFree(data);
        }
    }
    if (!windows.empty())
        return windows;
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) && children) {
        for (unsigned int i = 0; i < count; ++i) {
            windows.push_back(children[i]);
            Window* inner = nullptr;
            unsigned int innerCount = 0;
            if (XQueryTree(display, children[i], &rootReturn, &parent, &inner, &innerCount) && inner) {
                windows.insert(windows.end(), inner, inner + innerCount);
                XFree(inner);
            }
        }
        XFree(children);
    }
    return windows;
}

} // namespace

std::optional<unsigned long> X11WindowFinder::findFirst(
    const std::function<bool(const std::string&)>& matches)
{
    X11Session session;
    Display* display = session.display();
    if (!display)
        return std::nullopt;
    const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    for (Window window : topLevelWindows(display)) {
        auto text = textProperty(display, window, netWmName, utf8);
        if (!text)
            text = textProperty(display, window, XA_WM_NAME, XA_STRING);
        if (text && text->size() > TitleLimit)
            text->resize(TitleLimit);
        if (text && matches(*text))
            return window;
    }
    return std::nullopt;
}

std::optional<unsigned long> X11WindowFinder::findContaining(const std::string& fragment)
{
    return findFirst([&](const std::string& title) { return title.find(fragment) != std::string::npos; });
}

std::optional<unsigned long> X11WindowFinder::findTitled(const std::string& title)
{
    return findFirst([&](const std::string& text) { return text == title; });
}

bool X11WindowFinder::requestClose(unsigned long window)
{
    if (window == 0)
        return false;
    X11Session session;
    Display* display = session.display();
    if (!display)
        return false;
    // The polite close of the window's own protocol (the window may ask or refuse).
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
    XFlush(display);
    return sent;
}

} // namespace kxra::platform
