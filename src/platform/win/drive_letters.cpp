#include "platform/win/drive_letters.h"

#include <cerrno>

namespace kxra::platform::win {

std::string driveLetterAmong(const std::vector<std::string>& mountPoints)
{
    for (const std::string& point : mountPoints) {
        const char c = point.empty() ? '\0' : point[0];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (point.size() == 3 && letter && point[1] == ':' && point[2] == '\\')
            return point.substr(0, 2);
    }
    return {};
}

int checkedDriveLetter(const std::vector<BlockUnitEntry>& units, const std::string& unitNode,
    std::uint32_t disk, const LetterNumber& numberOf, std::string& letter)
{
    for (const BlockUnitEntry& unit : units) {
        if (unit.devNode != unitNode)
            continue;
        const std::string found = driveLetterAmong(unit.mountPoints);
        if (found.empty())
            return -ENOENT;
        const auto number = numberOf(found);
        if (!number || number->deviceNumber != disk)
            return -EXDEV;
        letter = found;
        return 0;
    }
    return -ENODEV;
}

} // namespace kxra::platform::win
