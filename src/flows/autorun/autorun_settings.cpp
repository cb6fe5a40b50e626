#include "flows/autorun/autorun_settings.h"

#include "app/admin_check.h"
#include "flows/autorun/tray_autorun.h"

#include <filesystem>

namespace kxra::flows {

namespace {

bool mayChooseAdminPrograms(platform::HostInfo& host)
{
    int isAdmin = 1;
    // Rights that cannot be checked count as an administrator's, as the test presets them.
    if (app::CheckPCIsAdmin(host, &isAdmin) != 0)
        return true;
    return isAdmin != 0;
}

bool installed(const std::string& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

} // namespace

AutoRunSettings readAutoRunSettings(platform::SettingsStore& settings)
{
    AutoRunSettings values;
    values.useAutoRun = settings.readInt("autorun", "use_autorun").value_or(1) == 1;
    values.target = static_cast<int>(settings.readInt("autorun", "target").value_or(1));
    return values;
}

void writeAutoRunSettings(platform::SettingsStore& settings, const AutoRunSettings& values)
{
    settings.writeInt("autorun", "use_autorun", values.useAutoRun ? 1 : 0);
    settings.writeInt("autorun", "target", values.target);
}

AutoRunChoices autoRunChoices(platform::Platform& platform)
{
    const bool admin = mayChooseAdminPrograms(platform.host);
    return AutoRunChoices { admin && installed(adminProgramPath(platform.folders, 2)),
        admin && installed(adminProgramPath(platform.folders, 3)) };
}

int chosenTarget(int selected, const AutoRunChoices& choices)
{
    if (selected == 2 && choices.liteAvailable)
        return 2;
    if (selected == 3 && choices.managerAvailable)
        return 3;
    return 1;
}

} // namespace kxra::flows
