#include "programs/watching_kxra.h"

namespace kxra::test {

std::string firstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

WatchingKxra::WatchingKxra(
    VirtualBusDrive& d, PrivateBus& b, const std::string& password, const std::vector<std::string>& extra)
    : drive(d)
    , bus(b)
{
    ProgramRun run;
    run.program = builtProgram("kxra");
    run.args = { "--password-stdin", "unlock", "--watch" };
    run.args.insert(run.args.end(), extra.begin(), extra.end());
    run.input = password + "\n";
    run.env = drive.environment();
    for (const auto& [name, value] : bus.environment())
        run.env[name] = value;
    program = std::make_unique<BackgroundProgram>(run);
}

bool WatchingKxra::started()
{
    if (!program->waitForErr(kWatchingText))
        return false;
    mountPoint = firstLine(program->out());
    return !mountPoint.empty();
}

} // namespace kxra::test
