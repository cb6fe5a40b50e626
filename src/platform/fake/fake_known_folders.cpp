#include "platform/fake/fake_known_folders.h"

#include <filesystem>

namespace kxra::platform {

std::optional<std::string> FakeSpecialFolders::path(SpecialFolder folder)
{
    if (auto it = m_overrides.find(folder); it != m_overrides.end())
        return it->second;
    const char* name = "appdata";
    switch (folder) {
    case SpecialFolder::ApplicationData:
        name = "appdata";
        break;
    case SpecialFolder::Startup:
        name = "autostart";
        break;
    case SpecialFolder::Desktop:
        name = "Desktop";
        break;
    case SpecialFolder::ProgramFiles:
        name = "programs";
        break;
    case SpecialFolder::Runtime:
        name = "runtime";
        break;
    }
    std::string path = m_root + "/" + name;
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
    return path;
}

} // namespace kxra::platform
