#include "programs/virtual_bus_drive.h"

#include <sstream>
#include <stdexcept>

namespace kxra::test {

VirtualBusDrive::VirtualBusDrive(
    const std::vector<std::string>& createOptions, const std::string& createInput)
{
    std::filesystem::create_directories(bus());
    std::filesystem::create_directories(home() / ".config");
    std::filesystem::create_directories(m_dir / "runtime");
    std::filesystem::permissions(m_dir / "runtime", std::filesystem::perms::owner_all);
    const ProgramResult created = vdrive("create", createOptions, createInput);
    if (created.exitCode != 0)
        throw std::runtime_error("kxra-vdrive create failed: " + created.err);
}

std::map<std::string, std::optional<std::string>> VirtualBusDrive::environment() const
{
    return {
        { "KXRA_VBUS", bus().string() },
        { "HOME", home().string() },
        { "XDG_CONFIG_HOME", (home() / ".config").string() },
        { "XDG_DATA_HOME", (home() / ".local/share").string() },
        { "XDG_RUNTIME_DIR", (m_dir / "runtime").string() },
        // No session bus unless a test brings its own: the programs never reach the
        // keyring of the person running the tests.
        { "DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (m_dir / "no-session-bus").string() },
        { "LANG", "C.UTF-8" },
        { "LANGUAGE", std::nullopt },
        { "LC_ALL", std::nullopt },
        { "LC_MESSAGES", std::nullopt },
        { "KXRA_TRACE", std::nullopt },
        // Under AddressSanitizer a leak at a program's exit fails its test too.
        { "ASAN_OPTIONS", "abort_on_error=1" },
    };
}

ProgramResult VirtualBusDrive::vdrive(
    const std::string& command, const std::vector<std::string>& args, const std::string& input)
{
    ProgramRun run;
    run.program = builtProgram("kxra-vdrive");
    run.args = { command, drive().string() };
    run.env = environment();
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.input = input;
    return runProgram(run);
}

ProgramResult VirtualBusDrive::kxra(const std::vector<std::string>& args, const std::string& input)
{
    return kxraWith({}, args, input);
}

ProgramResult VirtualBusDrive::kxraWith(const std::map<std::string, std::optional<std::string>>& env,
    const std::vector<std::string>& args, const std::string& input)
{
    ProgramRun run;
    run.program = builtProgram("kxra");
    run.args = args;
    run.env = environment();
    for (const auto& [name, value] : env)
        run.env[name] = value;
    run.input = input;
    return runProgram(run);
}

std::string VirtualBusDrive::areaZero()
{
    const ProgramResult inspected = vdrive("inspect");
    std::istringstream lines(inspected.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("area 0:", 0) == 0)
            return line.find(", open,") != std::string::npos ? "open" : "closed";
    }
    return "unknown: " + inspected.err;
}

} // namespace kxra::test
