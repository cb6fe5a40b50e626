#include "ui/common/caps_lock_state.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>

namespace kxra::ui {

namespace {

constexpr std::string_view CapsLockSuffix = "::capslock";

bool endsWith(const std::string& text, std::string_view suffix)
{
    return text.size() >= suffix.size()
        && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

// The few Xlib entry points used, resolved from libX11.so.6 at run time.
struct CapsLockState::X11 {
    void* library = nullptr;
    void* display = nullptr;
    unsigned long capsAtom = 0;
    int (*closeDisplay)(void*) = nullptr;
    int (*getNamedIndicator)(void*, unsigned long, int*, int*, void*, int*) = nullptr;
};

CapsLockState::CapsLockState(std::string ledsRoot, bool useX11)
    : m_ledsRoot(std::move(ledsRoot))
    , m_useX11(useX11)
{
}

CapsLockState::~CapsLockState()
{
    if (m_x11 == nullptr)
        return;
    if (m_x11->display && m_x11->closeDisplay)
        m_x11->closeDisplay(m_x11->display);
    if (m_x11->library)
        dlclose(m_x11->library);
    delete m_x11;
}

std::optional<bool> CapsLockState::fromLeds(const std::string& ledsRoot)
{
    std::error_code error;
    std::optional<bool> result;
    for (const auto& entry : std::filesystem::directory_iterator(ledsRoot, error)) {
        if (!endsWith(entry.path().filename().string(), CapsLockSuffix))
            continue;
        std::ifstream file(entry.path() / "brightness");
        int brightness = 0;
        if (!(file >> brightness))
            continue;
        if (brightness > 0)
            return true;
        result = false;
    }
    return result;
}

std::optional<bool> CapsLockState::fromX11()
{
    if (!m_useX11)
        return std::nullopt;
    if (m_x11 == nullptr) {
        m_x11 = new X11;
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0')
            return std::nullopt;
        m_x11->library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (m_x11->library == nullptr)
            return std::nullopt;
        auto openDisplay = reinterpret_cast<void* (*)(const char*)>(dlsym(m_x11->library, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<unsigned long (*)(void*, const char*, int)>(
            dlsym(m_x11->library, "XInternAtom"));
        m_x11->closeDisplay = reinterpret_cast<int (*)(void*)>(dlsym(m_x11->library, "XCloseDisplay"));
        m_x11->getNamedIndicator = reinterpret_cast<int (*)(void*, unsigned long, int*, int*, void*, int*)>(
            dlsym(m_x11->library, "XkbGetNamedIndicator"));
        if (!openDisplay || !internAtom || !m_x11->closeDisplay || !m_x11->getNamedIndicator)
            return std::nullopt;
        m_x11->display = openDisplay(nullptr);
        if (m_x11->display == nullptr)
            return std::nullopt;
        m_x11->capsAtom = internAtom(m_x11->display, "Caps Lock", 0);
    }
    if (m_x11->display == nullptr || m_x11->getNamedIndicator == nullptr)
        return std::nullopt;
    int index = 0;
    int on = 0;
    int real = 0;
    if (!m_x11->getNamedIndicator(m_x11->display, m_x11->capsAtom, &index, &on, nullptr, &real))
        return std::nullopt;
    return on != 0;
}

std::optional<bool> CapsLockState::read()
{
    if (const auto led = fromLeds(m_ledsRoot))
        return led;
    return fromX11();
}

} // namespace kxra::ui
