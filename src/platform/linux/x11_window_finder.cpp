#include "platform/linux/x11_window_finder.h"

#include "platform/log.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace kxra::platform {

namespace {

// The few Xlib types we use, declared here so that neither the headers nor the library
// are needed to build or run. Layouts follow Xlib's ABI.
struct Display;
using Window = unsigned long;
using Atom = unsigned long;

struct ClientMessageEvent {
    int type;
    unsigned long serial;
    int sendEvent;
    Display* display;
    Window window;
    Atom messageType;
    int format;
    union {
        char b[20];
        short s[10];
        long l[5];
    } data;
};
union Event {
    int type;
    ClientMessageEvent client;
    long pad[24];
};

constexpr int ClientMessage = 33;
constexpr Atom XaWindow = 33;
constexpr Atom XaString = 31;
constexpr std::size_t TitleLimit = 1023; // titles are read into 1,024-character buffers

using ErrorHandler = int (*)(Display*, void*);
int ignoreErrors(Display*, void*)
{
    return 0; // a window that vanished while we looked is no reason to end the process
}

} // namespace

struct X11WindowFinder::Library {
    void* handle = nullptr;
    Display* (*openDisplay)(const char*) = nullptr;
    int (*closeDisplay)(Display*) = nullptr;
    Window (*defaultRootWindow)(Display*) = nullptr;
    Atom (*internAtom)(Display*, const char*, int) = nullptr;
    int (*getWindowProperty)(Display*, Window, Atom, long, long, int, Atom, Atom*, int*, unsigned long*,
        unsigned long*, unsigned char**)
        = nullptr;
    int (*free)(void*) = nullptr;
    int (*queryTree)(Display*, Window, Window*, Window*, Window**, unsigned int*) = nullptr;
    int (*sendEvent)(Display*, Window, int, long, Event*) = nullptr;
    int (*flush)(Display*) = nullptr;
    int (*sync)(Display*, int) = nullptr;
    ErrorHandler (*setErrorHandler)(ErrorHandler) = nullptr;

    bool load()
    {
        handle = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return false;
        bool ok = bind(openDisplay, "XOpenDisplay") && bind(closeDisplay, "XCloseDisplay")
            && bind(defaultRootWindow, "XDefaultRootWindow") && bind(internAtom, "XInternAtom")
            && bind(getWindowProperty, "XGetWindowProperty") && bind(free, "XFree")
            && bind(queryTree, "XQueryTree") && bind(sendEvent, "XSendEvent") && bind(flush, "XFlush")
            && bind(sync, "XSync") && bind(setErrorHandler, "XSetErrorHandler");
        if (!ok) {
            dlclose(handle);
            handle = nullptr;
        }
        return ok;
    }
    template <typename F> bool bind(F& function, const char* name)
    {
        void* symbol = dlsym(handle, name);
        function = reinterpret_cast<F>(symbol);
        return symbol != nullptr;
    }
};

namespace {

// One connection for one search, with errors ignored while it is open.
class Connection {
public:
    explicit Connection(X11WindowFinder::Library& x11)
        : m_x11(x11)
    {
        const char* name = std::getenv("DISPLAY");
        if (!name || !*name)
            return;
        m_display = x11.openDisplay(name);
        if (m_display)
            m_previous = x11.setErrorHandler(ignoreErrors);
    }
    ~Connection()
    {
        if (!m_display)
            return;
        m_x11.sync(m_display, 0);
        m_x11.setErrorHandler(m_previous);
        m_x11.closeDisplay(m_display);
    }
    Display* display() const { return m_display; }

private:
    X11WindowFinder::Library& m_x11;
    Display* m_display = nullptr;
    ErrorHandler m_previous = nullptr;
};

} // namespace

X11WindowFinder::X11WindowFinder()
{
    auto* library = new Library;
    if (library->load())
        m_x11 = library;
    else
        delete library;
}

X11WindowFinder::~X11WindowFinder()
{
    if (m_x11) {
        dlclose(m_x11->handle);
        delete m_x11;
    }
}

std::optional<unsigned long> X11WindowFinder::findFirst(
    const std::function<bool(const std::string&)>& matches)
{
    if (!m_x11)
        return std::nullopt;
    Connection connection(*m_x11);
    Display* display = connection.display();
    if (!display)
        return std::nullopt;
    Library& x = *m_x11;
    Window root = x.defaultRootWindow(display);
    Atom netWmName = x.internAtom(display, "_NET_WM_NAME", 0);
    Atom wmName = x.internAtom(display, "WM_NAME", 0);
    Atom utf8 = x.internAtom(display, "UTF8_STRING", 0);
    Atom clientList = x.internAtom(display, "_NET_CLIENT_LIST", 0);

    auto property = [&](Window window, Atom name, Atom type) -> std::optional<std::string> {
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        if (x.getWindowProperty(
                display, window, name, 0, 256, 0, type, &actualType, &format, &count, &remaining, &data)
                != 0
            || !data)
            return std::nullopt;
        std::optional<std::string> text;
        if (format == 8 && actualType == type) {
            std::string raw(reinterpret_cast<const char*>(data), count);
            text = raw.substr(0, raw.find('\0'));
        }
        x.free(data);
        return text;
    };
    auto title = [&](Window window) -> std::optional<std::string> {
        auto text = property(window, netWmName, utf8);
        if (!text)
            text = property(window, wmName, XaString);
        if (text && text->size() > TitleLimit)
            text->resize(TitleLimit);
        return text;
    };

    std::vector<Window> windows;
    {
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        if (x.getWindowProperty(display, root, clientList, 0, 65536, 0, XaWindow, &actualType, &format,
                &count, &remaining, &data)
                == 0
            && data) {
            // Format-32 properties come back as an array of longs.
            if (format == 32 && actualType == XaWindow) {
                const auto* ids = reinterpret_cast<const unsigned long*>(data);
                windows.assign(ids, ids + count);
            }
            x.free(data);
        }
    }
    if (windows.empty()) {
        // No window manager list: the root's children and, for frames, their children.
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (x.queryTree(display, root, &rootReturn, &parent, &children, &count) && children) {
            for (unsigned int i = 0; i < count; ++i) {
                windows.push_back(children[i]);
                Window* inner = nullptr;
                unsigned int innerCount = 0;
                if (x.queryTree(display, children[i], &rootReturn, &parent, &inner, &innerCount) && inner) {
                    windows.insert(windows.end(), inner, inner + innerCount);
                    x.free(inner);
                }
            }
            x.free(children);
        }
    }
    for (Window window : windows) {
        auto text = title(window);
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
    if (!m_x11 || window == 0)
        return false;
    Connection connection(*m_x11);
    Display* display = connection.display();
    if (!display)
        return false;
    Library& x = *m_x11;
    // The polite close of the window's own protocol (the window may ask or refuse).
    Event event {};
    event.client.type = ClientMessage;
    event.client.window = window;
    event.client.messageType = x.internAtom(display, "WM_PROTOCOLS", 0);
    event.client.format = 32;
    event.client.data.l[0] = static_cast<long>(x.internAtom(display, "WM_DELETE_WINDOW", 0));
    event.client.data.l[1] = 0; // CurrentTime
    bool sent = x.sendEvent(display, window, 0, 0, &event) != 0;
    x.flush(display);
    return sent;
}

} // namespace kxra::platform
