#include "programs/namespace_run.h"

namespace kxra::test {

std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::optional<std::string> namespacesUnavailable()
{
    static const std::optional<std::string> reason = []() -> std::optional<std::string> {
        ProgramRun run;
        run.program = "/usr/bin/unshare";
        run.args = { "-rmu", "sh", "-c", "mount -t tmpfs tmpfs /mnt && hostname kxra-probe" };
        const ProgramResult probed = runProgram(run);
        if (probed.exitCode == 0)
            return std::nullopt;
        return "no user, mount and host-name namespaces here (unshare -rmu): " + probed.err;
    }();
    return reason;
}

ProgramResult kxraInNamespace(VirtualBusDrive& drive, const std::string& setup,
    const std::vector<std::string>& args, const std::string& input)
{
    ProgramRun run;
    run.program = "/usr/bin/unshare";
    run.args = { "-rmu", "sh", "-c", setup + " && exec \"$0\" \"$@\"", builtProgram("kxra").string() };
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.env = drive.environment();
    run.input = input;
    return runProgram(run);
}

} // namespace kxra::test
