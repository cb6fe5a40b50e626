#pragma once

// mkfs.fat (dosfstools) as the system's format program: run on the unit's first
// partition, which it is told the start and size of when it lies inside a file.

#include "platform/format_program.h"

namespace kxra::platform::linux_impl {

// mkfs.fat's arguments for the target: FAT type, label (cut to 11 characters and upper
// case), and for a partition inside a file its offset, hidden sectors and size.
std::vector<std::string> mkfsArguments(
    const DeviceBus::FormatTarget& target, int fatBits, std::string_view label);

class MkfsFatProgram : public FormatProgram {
public:
    std::vector<std::string> searchPaths() override;
    // A partition node names its own unit: nothing can lie elsewhere.
    [[nodiscard]] int checkTarget(DeviceBus& bus, const std::string& unitNode) override;
    // Unmounts what a desktop mounted after the re-read (mkfs.fat refuses a mounted
    // volume; a refusal is left to mkfs.fat, which then fails rather than write under a
    // mounted file system), then names the first partition.
    [[nodiscard]] int arguments(DeviceBus& bus, const std::string& unitNode, int fatBits,
        std::string_view label, std::vector<std::string>& out) override;
};

} // namespace kxra::platform::linux_impl
