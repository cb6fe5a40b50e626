#include "flows/drive_stack.h"

#include "app/os_version.h"
#include "drive/crypto_settings.h"
#include "drive/page_access_block.h"

#include <initializer_list>
#include <utility>

namespace kxra::flows {

namespace {

// The name of the object among the known ones, "something else" for any other.
std::string nameOf(const void* object, std::initializer_list<std::pair<const void*, const char*>> known)
{
    for (const auto& [address, name] : known)
        if (address == object)
            return name;
    return "something else";
}

bool sameCrypto(const drive::CryptoSettings& a, const drive::CryptoSettings& b)
{
    return a.hostExponent == b.hostExponent && a.selfTestText == b.selfTestText;
}

} // namespace

DriveStack::DriveStack(platform::Platform& platform, app::UiPort& ui, const DriveStackOptions& options)
    : platform(platform)
    , ui(ui)
    , commands(platform.devices, platform.clock, options.trace)
    , drive { commands, platform.clock, state, drive::loadPageAccessBlock(&platform.settings),
        drive::loadCryptoSettings(platform.settings) }
    , identity(platform.devices)
    , discovery(commands, state, platform.host, identity)
    , ops(drive, platform.host, options.formatProcesses ? options.formatProcesses : &platform.processes)
    , context { drive, state, ui, platform }
{
    // Nothing has read the state yet: the host's facts are in place before the first flow.
    app::fillOsClassification(state, app::hostRecord(platform.host));
    if (!options.programName.empty())
        state.ProgramName = options.programName;
}

std::vector<std::string> DriveStack::wiring() const
{
    auto name = [this](const void* object) {
        return nameOf(object,
            { { &platform.devices, "the platform's device bus" }, { &platform.clock, "the platform's clock" },
                { &platform.host, "the platform's host" },
                { &platform.processes, "the platform's processes" }, { &platform, "the platform" },
                { &state, "the stack's state" }, { &commands, "the stack's command layer" },
                { &drive, "the stack's drive context" }, { &ui, "the stack's UI port" } });
    };
    std::vector<std::string> lines;
    lines.push_back("state: OsKind " + std::to_string(state.OsKind) + ", OsClass "
        + std::to_string(state.OsClass) + ", IsWindows2000 " + std::to_string(state.IsWindows2000)
        + ", IsServerOs " + std::to_string(state.IsServerOs) + ", ServicePackMajor "
        + std::to_string(state.ServicePackMajor));
    lines.push_back("commands: " + name(&commands.bus()) + ", " + name(&commands.clock()) + ", "
        + (commands.trace() != nullptr ? "a trace" : "no trace"));
    const bool pageAccessFromSettings = drive.pageAccess == drive::loadPageAccessBlock(&platform.settings);
    const bool cryptoFromSettings = sameCrypto(drive.crypto, drive::loadCryptoSettings(platform.settings));
    lines.push_back("drive: " + name(&drive.commands) + ", " + name(&drive.clock) + ", " + name(&drive.state)
        + ", page access " + (pageAccessFromSettings ? "from the settings" : "not the settings'")
        + ", session " + (cryptoFromSettings ? "from the settings" : "not the settings'"));
    lines.push_back("ops: " + name(&ops.context()) + ", " + name(&ops.host()) + ", "
        + (ops.formatProcesses() != nullptr ? "starts the format program"
                                            : "cannot start the format program"));
    lines.push_back("context: " + name(&context.drive) + ", " + name(&context.state) + ", "
        + name(&context.ui) + ", " + name(&context.platform));
    return lines;
}

} // namespace kxra::flows
