#include "ui/common/caps_lock_state.h"

#include "platform/keyboard_indicator.h"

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

CapsLockState::CapsLockState(std::string ledsRoot, bool useX11)
    : m_ledsRoot(std::move(ledsRoot))
    , m_useX11(useX11)
{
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

std::optional<bool> CapsLockState::read()
{
    if (const auto led = fromLeds(m_ledsRoot))
        return led;
    if (!m_useX11)
        return std::nullopt;
    return platform::windowSystemCapsLock();
}

} // namespace kxra::ui
