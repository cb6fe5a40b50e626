#include "cli/status_report.h"

#include "cli/cli_texts.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <sstream>

namespace kxra::cli {

namespace {

const char* firstUseName(std::uint8_t state)
{
    switch (state) {
    case 0:
        return "normal";
    case 1:
        return "change-demanded";
    case 2:
        return "registration-demanded";
    default:
        return "unknown";
    }
}

const char* yesNo(bool value)
{
    return value ? "yes" : "no";
}

// A hint is shown where the drive uses hints and one is stored; else "-" (null in JSON).
bool hintShown(const StatusReport& r)
{
    return r.hintUsed && !r.hint.empty();
}

} // namespace

std::string statusText(const StatusReport& r)
{
    std::ostringstream out;
    out << "model: " << r.model << "\n"
        << "serial: " << r.serial << "\n"
        << "route: " << r.route << "\n"
        << "user unit: " << r.userUnit << (r.userUnitOpen ? " (open)" : " (closed)") << "\n"
        << "user volume: " << (r.userMountPoint.empty() ? "-" : r.userMountPoint) << "\n"
        << "management unit: " << r.manageUnit << "\n"
        << "management volume: " << (r.manageMountPoint.empty() ? "-" : r.manageMountPoint) << "\n"
        << "password registered: " << yesNo(r.passwordRegistered) << "\n"
        << "first use: " << firstUseName(r.firstUseState) << "\n"
        << "locked: " << yesNo(r.locked) << "\n"
        << "failures: " << r.failureCount << " of "
        << (r.failureLimit == 0 ? std::string("unlimited") : std::to_string(r.failureLimit)) << "\n"
        << "pin-code unlock: " << (r.pinUnlockPrepared ? "prepared" : "not prepared") << "\n"
        << "recovery file: " << (r.recoveryFileAllowed ? "allowed" : "not allowed") << "\n"
        << "hint: " << (hintShown(r) ? printable(r.hint) : std::string("-")) << "\n"
        << "next step: " << r.nextStep << (r.nextStep == "lock" ? " (the user unit is open)" : "") << "\n";
    return out.str();
}

std::string statusJson(const StatusReport& r)
{
    // The drive's texts are bytes of any kind: a byte that is not UTF-8 becomes U+FFFD,
    // so the object is valid JSON whatever the drive carries.
    nlohmann::ordered_json json;
    json["model"] = r.model;
    json["serial"] = r.serial;
    json["route"] = r.route;
    json["volumes"]["user"]
        = { { "unit", r.userUnit }, { "open", r.userUnitOpen }, { "mountPoint", r.userMountPoint } };
    json["volumes"]["management"] = { { "unit", r.manageUnit }, { "mountPoint", r.manageMountPoint } };
    json["passwordRegistered"] = r.passwordRegistered;
    json["firstUse"] = firstUseName(r.firstUseState);
    json["firstUseState"] = r.firstUseState;
    json["locked"] = r.locked;
    json["failureCount"] = r.failureCount;
    json["failureLimit"] = r.failureLimit;
    json["pinUnlockPrepared"] = r.pinUnlockPrepared;
    json["recoveryFileAllowed"] = r.recoveryFileAllowed;
    json["hint"] = hintShown(r) ? nlohmann::ordered_json(r.hint) : nlohmann::ordered_json(nullptr);
    json["layout"] = r.layout;
    json["nextStep"] = r.nextStep;
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

} // namespace kxra::cli
