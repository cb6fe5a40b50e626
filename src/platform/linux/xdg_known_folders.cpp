#include "platform/linux/xdg_known_folders.h"

#include "platform/linux/lock_file_mutexes.h"

#include <QStandardPaths>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace kxra::platform {

namespace {

std::optional<std::string> homeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home);
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/')
        return std::string(entry->pw_dir);
    return std::nullopt;
}

std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// An XDG variable counts only when it holds an absolute path.
std::optional<std::string> xdgBase(const char* variable, const char* fallbackUnderHome)
{
    const char* value = std::getenv(variable);
    if (value && value[0] == '/')
        return withoutTrailingSlash(value);
    auto home = homeFolder();
    if (!home)
        return std::nullopt;
    return withoutTrailingSlash(*home + "/" + fallbackUnderHome);
}

} // namespace

std::optional<std::string> XdgSpecialFolders::path(SpecialFolder folder)
{
    switch (folder) {
    case SpecialFolder::ApplicationData:
        return xdgBase("XDG_DATA_HOME", ".local/share");
    case SpecialFolder::Startup: {
        auto config = xdgBase("XDG_CONFIG_HOME", ".config");
        if (!config)
            return std::nullopt;
        return *config + "/autostart";
    }
    case SpecialFolder::Desktop: {
        QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        if (desktop.isEmpty())
            return std::nullopt;
        return withoutTrailingSlash(desktop.toStdString());
    }
    case SpecialFolder::ProgramFiles:
        return std::string("/opt"); // where the administrator programs are installed
    case SpecialFolder::Runtime:
        return userRuntimeFolder();
    }
    return std::nullopt;
}

} // namespace kxra::platform
