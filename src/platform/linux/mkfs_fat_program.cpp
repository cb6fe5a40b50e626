#include "platform/linux/mkfs_fat_program.h"

#include "platform/log.h"

#include <cerrno>

namespace kxra::platform::linux_impl {

std::vector<std::string> mkfsArguments(
    const DeviceBus::FormatTarget& target, int fatBits, std::string_view label)
{
    std::vector<std::string> args { "-F", std::to_string(fatBits), "-n", upperCaseFatLabel(label) };
    if (target.offsetSectors != 0) {
        // A partition inside a file: mkfs.fat learns neither its start nor its end itself.
        args.push_back("-h");
        args.push_back(std::to_string(target.offsetSectors));
        args.push_back("--offset=" + std::to_string(target.offsetSectors));
    }
    args.push_back(target.path);
    if (target.sizeSectors != 0)
        args.push_back(std::to_string(target.sizeSectors / 2)); // 1 KiB blocks
    return args;
}

std::vector<std::string> MkfsFatProgram::searchPaths()
{
    return { "/usr/sbin/mkfs.fat", "/sbin/mkfs.fat", "/usr/bin/mkfs.fat" };
}

int MkfsFatProgram::checkTarget(DeviceBus& bus, const std::string& unitNode)
{
    (void)bus;
    (void)unitNode;
    return 0;
}

int MkfsFatProgram::arguments(DeviceBus& bus, const std::string& unitNode, int fatBits,
    std::string_view label, std::vector<std::string>& out)
{
    for (const BlockUnitEntry& unit : bus.blockUnits()) {
        if (unit.devNode != unitNode)
            continue;
        if (unit.partitions.empty())
            return -ENOENT;
        const auto target = bus.formatTarget(unit.partitions.front());
        if (!target)
            return -ENOENT;
        if (const int unmounted = bus.unmountUnit(unitNode); unmounted != 0 && unmounted != -ENOSYS)
            KXRA_LOG() << "format: unmount before mkfs.fat " << unmounted;
        out = mkfsArguments(*target, fatBits, label);
        return 0;
    }
    return -ENOENT;
}

} // namespace kxra::platform::linux_impl

namespace kxra::platform {

FormatProgram& systemFormatProgram()
{
    static linux_impl::MkfsFatProgram program;
    return program;
}

} // namespace kxra::platform
