#pragma once

// FORMAT.COM of the system folder as the system's format program: a quick format of the
// unit's drive letter, which Windows then mounts itself.

#include "platform/format_program.h"

#include <optional>

namespace kxra::platform::win {

// FORMAT.COM's arguments: the letter ("E:"), the file system (FAT32 when fatBits is 32,
// else FAT, which Windows sizes as FAT12 or FAT16 itself), quick, the label cut to 11
// characters, dismount first (/X), no unformat data (/U), no questions (/backup).
std::vector<std::string> formatComArguments(const std::string& letter, int fatBits, std::string_view label);

class FormatComProgram : public FormatProgram {
public:
    // systemFolder: where FORMAT.COM is looked for; nothing: the system's own folder.
    explicit FormatComProgram(std::optional<std::string> systemFolder = std::nullopt);
    // "<system folder>\FORMAT.COM"; empty when the system folder cannot be obtained.
    std::vector<std::string> searchPaths() override;
    // -EXDEV when the unit's letter lies on another unit; a unit without a letter yet
    // (nothing mounted before the file system is written) passes.
    [[nodiscard]] int checkTarget(DeviceBus& bus, const std::string& unitNode) override;
    // The unit's checked drive letter (-ENOENT without one, -EXDEV elsewhere); FORMAT.COM
    // dismounts the volume itself.
    [[nodiscard]] int arguments(DeviceBus& bus, const std::string& unitNode, int fatBits,
        std::string_view label, std::vector<std::string>& out) override;

private:
    std::optional<std::string> m_systemFolder;
};

} // namespace kxra::platform::win
