#include "programs/desktop_copy.h"

namespace kxra::test {

namespace fs = std::filesystem;

fs::path DesktopCopy::path(VirtualBusDrive& drive)
{
    return fs::path(drive.environment().at("XDG_DATA_HOME").value()) / "KXRA" / "PL1808" / "VADEVODO.exe";
}

DesktopCopy::DesktopCopy(VirtualBusDrive& drive, const std::map<std::string, std::optional<std::string>>& env)
{
    const fs::path copy = path(drive);
    fs::create_directories(copy.parent_path());
    fs::copy_file(builtProgram("VADEVODO.exe"), copy, fs::copy_options::overwrite_existing);
    ProgramRun run;
    run.program = copy;
    run.env = drive.environment();
    for (const auto& [name, value] : env)
        run.env[name] = value;
    run.workDir = copy.parent_path();
    m_program = std::make_unique<BackgroundProgram>(run);
}

DesktopCopy::~DesktopCopy() = default;

std::optional<int> DesktopCopy::waitExit(std::chrono::milliseconds timeout)
{
    return m_program->waitExit(timeout);
}

} // namespace kxra::test
