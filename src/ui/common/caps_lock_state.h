#pragma once

// Whether Caps Lock is on. The keyboard LEDs under /sys/class/leds (*::capslock, mode
// 0644, so any user may read them) answer on every Linux desktop, Wayland included;
// where no LED is exposed (a remote X session, Xvfb) the window system's indicator
// answers (the platform's: XKB on the program's X connection).

#include <optional>
#include <string>

namespace kxra::ui {

class CapsLockState {
public:
    // ledsRoot: the folder of the LED class ("/sys/class/leds"); tests give their own tree.
    explicit CapsLockState(std::string ledsRoot = "/sys/class/leds", bool useX11 = true);

    // On or off; nothing when no source can tell (then no indicator is shown).
    std::optional<bool> read();

    // Any keyboard's Caps Lock LED lit; nothing when there is no such LED.
    static std::optional<bool> fromLeds(const std::string& ledsRoot);

private:
    std::string m_ledsRoot;
    bool m_useX11;
};

} // namespace kxra::ui
