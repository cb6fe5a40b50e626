#pragma once

// An X display of the test's own (Xvfb) with a desktop session's accessibility bus
// (at-spi-bus-launcher on the test's session bus): a program shown there can be driven
// from outside, as a screen reader drives it, by tests/tools/atspi_press.py.

#include "support/background_program.h"
#include "support/private_bus.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kxra::test {

class AccessibleDisplay {
public:
    // Nothing when Xvfb or the accessibility bus cannot start on this machine; why in
    // whyNot. runtimeDir: the session's XDG_RUNTIME_DIR (the accessibility bus's socket).
    static std::unique_ptr<AccessibleDisplay> start(
        const PrivateBus& bus, const std::filesystem::path& runtimeDir, std::string& whyNot);
    ~AccessibleDisplay(); // the launcher first (it ends its bus), then the X server
    AccessibleDisplay(const AccessibleDisplay&) = delete;
    AccessibleDisplay& operator=(const AccessibleDisplay&) = delete;

    // For a Qt program shown on this display with its widgets on the accessibility bus.
    std::map<std::string, std::optional<std::string>> environment() const;
    // atspi_press.py APPLICATION STEPS... ("WINDOW|BUTTON" each); env on top of the
    // session's (ATSPI_ANSWER_QUIET, ...).
    ProgramResult press(const std::string& application, const std::vector<std::string>& steps,
        const std::map<std::string, std::optional<std::string>>& env = {}) const;

private:
    AccessibleDisplay(const PrivateBus& bus, std::filesystem::path runtimeDir);
    std::map<std::string, std::optional<std::string>> sessionEnvironment() const;

    const PrivateBus& m_bus;
    std::filesystem::path m_runtimeDir;
    std::string m_display; // ":N"
    std::unique_ptr<BackgroundProgram> m_xserver;
    std::unique_ptr<BackgroundProgram> m_launcher;
};

// In a test body: skips when the display could not start, with the reason; under CI
// (CI=true) that fails the test instead, so a machine that lost its display never
// passes the desktop's tests unseen.
#define KXRA_REQUIRE_DISPLAY(display, whyNot)                                                                \
    do {                                                                                                     \
        if (!(display)) {                                                                                    \
            if (::kxra::test::runningUnderCi())                                                              \
                FAIL() << "CI=true and no X display with an accessibility bus: " << (whyNot);                \
            GTEST_SKIP() << "no X display with an accessibility bus on this machine: " << (whyNot);          \
        }                                                                                                    \
    } while (false)

// CI=true in the environment.
bool runningUnderCi();

} // namespace kxra::test
