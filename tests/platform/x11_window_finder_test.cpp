// The window finder and the Caps Lock indicator on an X display of the test's own
// (Xvfb): windows found by their titles (UTF-8 _NET_WM_NAME or plain WM_NAME), through
// the window manager's client list or, without one, the tree; the close request as the
// window's own WM_DELETE_WINDOW message; and all of it through a display the program
// shares (Qt's) as well as through a connection of the finder's own.

#include "env_guard.h"
#include "platform/keyboard_indicator.h"
#include "platform/linux/x11_display.h"
#include "platform/linux/x11_window_finder.h"
#include "support/background_program.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

namespace kxra::platform {
namespace {

using namespace std::chrono_literals;

class XDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        // -displayfd: the server takes a free display itself and writes its number out.
        m_server = std::make_unique<test::BackgroundProgram>(test::ProgramRun { "/usr/bin/Xvfb",
            { "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24" }, {}, {}, {} });
        for (int i = 0; i < 200 && m_name.empty(); ++i) {
            const std::string out = m_server->out();
            if (!out.empty() && out.back() == '\n')
                m_name = ":" + out.substr(0, out.size() - 1);
            else if (m_server->waitExit(50ms))
                break;
        }
        ASSERT_FALSE(m_name.empty()) << "Xvfb did not start: " << m_server->err();
        m_env.set("DISPLAY", m_name);
        m_display = XOpenDisplay(m_name.c_str());
        ASSERT_NE(m_display, nullptr);
    }
    void TearDown() override
    {
        useSharedX11Display(nullptr);
        if (m_display)
            XCloseDisplay(m_display);
    }

    Window window(const std::string& title, bool utf8Title)
    {
        const Window w = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 10, 10, 0, 0, 0);
        if (utf8Title)
            XChangeProperty(m_display, w, XInternAtom(m_display, "_NET_WM_NAME", False),
                XInternAtom(m_display, "UTF8_STRING", False), 8, PropModeReplace,
                reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
        else
            XStoreName(m_display, w, title.c_str());
        Atom deleteWindow = XInternAtom(m_display, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(m_display, w, &deleteWindow, 1);
        XMapWindow(m_display, w);
        XSync(m_display, False);
        return w;
    }
    // What a window manager announces: its list of managed windows.
    void clientList(const std::vector<Window>& windows)
    {
        std::vector<long> ids(windows.begin(), windows.end());
        XChangeProperty(m_display, DefaultRootWindow(m_display),
            XInternAtom(m_display, "_NET_CLIENT_LIST", False), XA_WINDOW, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(ids.data()), static_cast<int>(ids.size()));
        XSync(m_display, False);
    }
    // The close request the window received, if any, within a second.
    bool receivedDeleteWindow(Window w)
    {
        const Atom protocols = XInternAtom(m_display, "WM_PROTOCOLS", False);
        const Atom deleteWindow = XInternAtom(m_display, "WM_DELETE_WINDOW", False);
        for (int i = 0; i < 100; ++i) {
            while (XPending(m_display) > 0) {
                XEvent event {};
                XNextEvent(m_display, &event);
                if (event.type == ClientMessage && event.xclient.window == w
                    && event.xclient.message_type == protocols
                    && static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow)
                    return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    test::EnvGuard m_env;
    std::unique_ptr<test::BackgroundProgram> m_server;
    std::string m_name;
    Display* m_display = nullptr;
};

TEST_F(XDisplay, WindowsAreFoundByTitleAndAskedToClose)
{
    const Window plain = window("KESTREL", false);
    const Window utf8 = window("/media/user/KESTREL \xE6\x97\xA5\xE6\x9C\xAC", true);
    X11WindowFinder finder;
    EXPECT_EQ(finder.findTitled("KESTREL"), std::optional<unsigned long>(plain));
    EXPECT_EQ(finder.findTitled("/media/user/KESTREL \xE6\x97\xA5\xE6\x9C\xAC"),
        std::optional<unsigned long>(utf8));
    EXPECT_EQ(finder.findContaining("user/KEST"), std::optional<unsigned long>(utf8));
    EXPECT_EQ(finder.findTitled("KESTREL MGMT"), std::nullopt);

    ASSERT_TRUE(finder.requestClose(plain));
    EXPECT_TRUE(receivedDeleteWindow(plain));
    EXPECT_FALSE(finder.requestClose(0));
}

TEST_F(XDisplay, TheWindowManagersListComesBeforeTheTree)
{
    const Window listed = window("QVX7-PKDmonitor", false);
    window("QVX7-PKDmonitor", false); // a second one, not managed
    clientList({ listed });
    X11WindowFinder finder;
    EXPECT_EQ(finder.findTitled("QVX7-PKDmonitor"), std::optional<unsigned long>(listed));
    clientList({ 0x7fffff }); // a window that is gone: looked at, no error, not found
    EXPECT_EQ(finder.findTitled("QVX7-PKDmonitor"), std::nullopt);
}

TEST_F(XDisplay, ASharedConnectionIsUsedWithoutOpeningAnother)
{
    const Window w = window("Trend Micro USB Security for Biz", false);
    m_env.set("DISPLAY", std::nullopt); // only the shared connection can reach the server
    X11WindowFinder finder;
    EXPECT_EQ(finder.findTitled("Trend Micro USB Security for Biz"), std::nullopt);
    useSharedX11Display(m_display);
    EXPECT_EQ(finder.findTitled("Trend Micro USB Security for Biz"), std::optional<unsigned long>(w));
    ASSERT_TRUE(finder.requestClose(w));
    EXPECT_TRUE(receivedDeleteWindow(w));
    // Xvfb's keyboard has its Caps Lock indicator, off.
    EXPECT_EQ(windowSystemCapsLock(), std::optional<bool>(false));
    // Windows on a Wayland compositor: its X server is not asked, even where it answers.
    m_env.set("WAYLAND_DISPLAY", "wayland-0");
    m_env.set("DISPLAY", m_name);
    EXPECT_EQ(windowSystemCapsLock(), std::optional<bool>(false)) << "our own windows are on X";
    useSharedX11Display(nullptr);
    EXPECT_EQ(windowSystemCapsLock(), std::nullopt);
}

} // namespace
} // namespace kxra::platform
