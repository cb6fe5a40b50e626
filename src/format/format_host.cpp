#include "format/format_host.h"

#include "platform/clock.h"
#include "platform/file.h"

#include <filesystem>

namespace kxra::format {

namespace {

std::string search(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
        if (std::filesystem::path(path).is_absolute() && platform::isExecutableFile(path))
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
