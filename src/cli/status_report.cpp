#include "cli/status_report.h"

#include "cli/cli_texts.h"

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

const char* jsonBool(bool value)
{
    return value ? "true" : "false";
}

} // namespace

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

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
        << "hint: " << (r.hintUsed ? printable(r.hint) : std::string("-")) << "\n"
        << "next step: " << r.nextStep << "\n";
    return out.str();
}

std::string statusJson(const StatusReport& r)
{
    std::ostringstream out;
    out << "{\"model\":" << jsonString(r.model) << ",\"serial\":" << jsonString(r.serial)
        << ",\"route\":" << jsonString(r.route)
        << ",\"volumes\":{\"user\":{\"unit\":" << jsonString(r.userUnit)
        << ",\"open\":" << jsonBool(r.userUnitOpen) << ",\"mountPoint\":" << jsonString(r.userMountPoint)
        << "},\"management\":{\"unit\":" << jsonString(r.manageUnit)
        << ",\"mountPoint\":" << jsonString(r.manageMountPoint) << "}}"
        << ",\"passwordRegistered\":" << jsonBool(r.passwordRegistered)
        << ",\"firstUse\":" << jsonString(firstUseName(r.firstUseState))
        << ",\"firstUseState\":" << static_cast<int>(r.firstUseState) << ",\"locked\":" << jsonBool(r.locked)
        << ",\"failureCount\":" << r.failureCount << ",\"failureLimit\":" << r.failureLimit
        << ",\"pinUnlockPrepared\":" << jsonBool(r.pinUnlockPrepared)
        << ",\"recoveryFileAllowed\":" << jsonBool(r.recoveryFileAllowed)
        << ",\"hint\":" << (r.hintUsed ? jsonString(r.hint) : std::string("null"))
        << ",\"layout\":" << jsonString(r.layout) << ",\"nextStep\":" << jsonString(r.nextStep) << "}\n";
    return out.str();
}

} // namespace kxra::cli
