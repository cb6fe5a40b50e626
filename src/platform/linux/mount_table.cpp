#include "platform/linux/mount_table.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <sys/mount.h>

namespace kxra::platform {

namespace {

// mountinfo writes space, tab, newline and backslash as \ooo.
std::string unescape(const std::string& field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

bool isDiskOrPartition(const std::string& source, const std::string& disk)
{
    if (source == disk)
        return true;
    if (disk.empty() || source.compare(0, disk.size(), disk) != 0)
        return false;
    std::string rest = source.substr(disk.size());
    // A disk whose name ends in a digit numbers its partitions after a 'p'.
    if (std::isdigit(static_cast<unsigned char>(disk.back())) != 0) {
        if (rest.empty() || rest[0] != 'p')
            return false;
        rest.erase(0, 1);
    }
    return !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

} // namespace

std::vector<std::string> mountPointsOf(const std::string& diskNode, const std::string& mountInfo)
{
    std::vector<std::string> points;
    std::istringstream lines(mountInfo);
    for (std::string line; std::getline(lines, line);) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string field; fields >> field;)
            f.push_back(field);
        const auto dash = std::find(f.begin(), f.end(), "-");
        if (f.size() < 5 || dash == f.end() || f.end() - dash < 3)
            continue;
        if (isDiskOrPartition(unescape(*(dash + 2)), diskNode))
            points.push_back(unescape(f[4]));
    }
    std::reverse(points.begin(), points.end());
    return points;
}

int unmountMountsOf(const std::string& diskNode)
{
    std::ifstream in("/proc/self/mountinfo");
    std::stringstream text;
    text << in.rdbuf();
    for (const std::string& point : mountPointsOf(diskNode, text.str())) {
        if (::umount2(point.c_str(), UMOUNT_NOFOLLOW) != 0 && errno != EINVAL)
            return -errno;
    }
    return 0;
}

} // namespace kxra::platform
