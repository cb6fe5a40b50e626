#include "flows/password/admission_checks.h"

#include "drive/hap_pages.h"
#include "flows/flow_messages.h"

#include <filesystem>

namespace kxra::flows {

std::string hostPathOf(const std::string& administratorPath)
{
#ifdef _WIN32
    // Windows names files as the administrator wrote them, drive letter and all.
    return administratorPath;
#endif
    std::string path = administratorPath;
    if (path.size() >= 2 && path[1] == ':')
        path.erase(0, 2);
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    return path;
}

int CheckAllowedPc(PasswordFlow& flow)
{
    drive::ConfigPage p3 {}, p6 {}, p13 {}, p15 {};
    if (flow.drive.loadPage(3, p3) != 0 || flow.drive.loadPage(6, p6) != 0
        || flow.drive.loadPage(13, p13) != 0 || flow.drive.loadPage(15, p15) != 0) {
        showSystemError(flow.ctx.ui, "SDM_LoadPage");
        return 2;
    }
    if (!drive::HAP13(p13).fileConditionsEnabled())
        return 0;
    const drive::HAP6 hap6(p6);
    const drive::HAP15 hap15(p15);
    const std::string paths[4] = { hap6.path(0), hap6.path(1), hap15.path(0), hap15.path(1) };
    int set = 0, present = 0;
    for (const std::string& path : paths) {
        if (path.empty())
            continue;
        ++set;
        std::error_code error;
        if (std::filesystem::exists(hostPathOf(path), error))
            ++present;
    }
    if (set == 0)
        return 0;
    const bool anyFileRule = drive::HAP3(p3).fileConditionAnyOne();
    const bool allowed = anyFileRule ? present > 0 : present == set;
    return allowed ? 0 : -1;
}

} // namespace kxra::flows
