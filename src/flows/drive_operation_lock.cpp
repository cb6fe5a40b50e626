#include "flows/drive_operation_lock.h"

#include "app/models.h"

#include <algorithm>

namespace kxra::flows {

namespace {

constexpr std::uint64_t kPollMs = 100;

// A serial or port as part of a file name: letters, digits, '-' and '_' only.
std::string nameSafe(const std::string& text)
{
    std::string safe;
    for (const char c : text.substr(0, 64)) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || c == '-' || c == '_';
        safe.push_back(plain ? c : '_');
    }
    return safe;
}

} // namespace

DriveOperationLock::DriveOperationLock(platform::Platform& platform)
    : m_platform(platform)
{
}

std::vector<std::string> DriveOperationLock::lockNames() const
{
    std::vector<std::string> names;
    for (const auto& device : m_platform.devices.usbDevices()) {
        if (device.vendorId != app::KestrelVendorId)
            continue;
        const std::string key
            = !device.serial.empty() ? "s" + nameSafe(device.serial) : "p" + nameSafe(device.portPath);
        names.push_back("KXRA_DRIVE_" + key);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

DriveOperationLock::Result DriveOperationLock::acquire(
    bool wait, const std::function<void()>& onWait, const std::function<bool()>& keepWaiting)
{
    if (m_held)
        return Result::Held;
    bool told = false;
    for (const std::string& name : lockNames()) {
        for (;;) {
            auto hold = m_platform.mutexes.tryCreate(name);
            if (hold) {
                m_holds.push_back(std::move(hold));
                break;
            }
            m_unavailable = m_platform.mutexes.unavailable();
            if (!m_unavailable.empty()) {
                release();
                return Result::Unavailable;
            }
            if (!wait || (keepWaiting && !keepWaiting())) {
                release();
                return Result::Busy;
            }
            if (!told && onWait) {
                onWait();
                told = true;
            }
            m_platform.clock.sleepMs(kPollMs);
        }
    }
    m_held = true;
    return Result::Held;
}

} // namespace kxra::flows
