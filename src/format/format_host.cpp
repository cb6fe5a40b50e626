#include "format/format_host.h"

#include "platform/clock.h"

#include <unistd.h>

namespace kxra::format {

std::vector<std::string> defaultFormatProgramPaths()
{
    return { "/usr/sbin/mkfs.fat", "/sbin/mkfs.fat", "/usr/bin/mkfs.fat" };
}

namespace {

std::string search(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
        if (!path.empty() && path[0] == '/' && ::access(path.c_str(), X_OK) == 0)
            return path;
    return {};
}

} // namespace

std::string findFormatProgram(const FormatHost& host, platform::Clock& clock)
{
    std::string found = search(host.programPaths);
    if (found.empty()) {
        clock.sleepMs(10);
        found = search(host.programPaths);
    }
    return found;
}

} // namespace kxra::format
