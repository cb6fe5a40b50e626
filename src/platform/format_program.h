#pragma once

// The system's own format program, run over a unit after our FAT writer has put a file
// system on its sectors, so that the system formats and mounts the volume itself:
// mkfs.fat (dosfstools) on Linux, FORMAT.COM over the unit's drive letter on Windows.
// What it is called with and where it lies is all that differs; starting and polling it
// is the same on both.

#include "platform/device_bus.h"

#include <string>
#include <string_view>
#include <vector>

namespace kxra::platform {

class FormatProgram {
public:
    virtual ~FormatProgram() = default;
    // Where the program is looked for, in order; empty when the system folder that holds
    // it cannot be obtained.
    virtual std::vector<std::string> searchPaths() = 0;
    // Before anything is written: 0, or -EXDEV when what the program would format for the
    // unit (its drive letter) lies on another unit.
    [[nodiscard]] virtual int checkTarget(DeviceBus& bus, const std::string& unitNode) = 0;
    // Readies the unit for the program and gives its arguments for a file system of
    // fatBits (12, 16, 32) with the label: 0; -ENOENT the unit offers nothing the program
    // takes (no partition, no drive letter); -EXDEV its letter lies on another unit.
    [[nodiscard]] virtual int arguments(DeviceBus& bus, const std::string& unitNode, int fatBits,
        std::string_view label, std::vector<std::string>& out)
        = 0;
};

// The running system's.
FormatProgram& systemFormatProgram();

// The label as the boot sector our FAT writer wrote carries it: 11 characters, upper case.
inline std::string upperCaseFatLabel(std::string_view label)
{
    std::string name(label.substr(0, 11));
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return name;
}

} // namespace kxra::platform
