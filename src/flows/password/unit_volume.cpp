#include "flows/password/unit_volume.h"

#include "platform/log.h"

#include <cerrno>

namespace kxra::flows {

namespace {

constexpr std::uint64_t kRoundMs = 250;
constexpr std::uint64_t kCheckEveryMs = 1000;

void check(platform::DeviceBus& devices, const std::string& node)
{
    if (const int rc = devices.checkMedium(node); rc != 0 && rc != -ENOSYS)
        KXRA_LOG() << "the medium of" << node.c_str() << "could not be checked:" << -rc;
}

} // namespace

int WaitForUnitVolume(platform::DeviceBus& devices, platform::Clock& clock,
    const std::function<std::string()>& unitNode, unsigned timeoutMs, std::string& mountPoint)
{
    const std::uint64_t start = clock.nowMs();
    std::uint64_t lastCheck = 0;
    bool checked = false;
    std::uint64_t withoutFileSystemSince = 0;
    bool withoutFileSystem = false;
    for (;;) {
        const std::string node = unitNode();
        const platform::BlockUnitEntry* unit = nullptr;
        auto units = devices.blockUnits();
        for (const auto& u : units)
            if (!node.empty() && u.devNode == node)
                unit = &u;
        if (unit != nullptr && !checked) {
            // Whatever the listing shows may be from before the area opened: a medium the
            // kernel has not looked at again answers its first read with UNIT ATTENTION,
            // which fails that read (and the mount, or the writes, behind it).
            check(devices, node);
            checked = true;
            lastCheck = clock.nowMs();
            continue;
        }
        bool noFileSystem = false;
        if (unit != nullptr && unit->hasMedium) {
            if (!unit->mountPoints.empty()) {
                mountPoint = unit->mountPoints.front();
                return 0;
            }
            std::string mounted;
            const int rc = devices.mountUnit(node, mounted);
            if (rc == 0 && !mounted.empty()) {
                mountPoint = mounted;
                return 0;
            }
            noFileSystem = rc == -ENOENT;
        }
        const std::uint64_t now = clock.nowMs();
        if (noFileSystem && !withoutFileSystem)
            withoutFileSystemSince = now;
        withoutFileSystem = noFileSystem;
        if (withoutFileSystem && now - withoutFileSystemSince >= kNoFileSystemSettleMs)
            return kUnitWithoutFileSystem;
        if (unit != nullptr && !unit->hasMedium && now - lastCheck >= kCheckEveryMs) {
            check(devices, node);
            lastCheck = now;
            continue; // look at once: the check may have brought it
        }
        if (now - start >= timeoutMs)
            return -1;
        clock.sleepMs(kRoundMs);
    }
}

void ForgetUnitMedium(platform::DeviceBus& devices, const std::string& unitNode)
{
    if (!unitNode.empty())
        check(devices, unitNode);
}

} // namespace kxra::flows
