#include "vdrive/tool_run.h"

#include "platform/captured_run.h"

#include <cstdlib>

namespace kxra::vdrive {

namespace {

std::vector<std::string> toolEnvironment()
{
    std::vector<std::string> env;
    const char* path = std::getenv("PATH");
    env.push_back(std::string("PATH=") + (path && *path ? path : "/usr/bin:/bin") + ":/usr/sbin:/sbin");
    // No user's mtools configuration may change where a drive letter points; names
    // are converted as UTF-8; the image's geometry is not checked against a floppy's.
    env.push_back("MTOOLSRC=/dev/null");
    env.push_back("MTOOLS_SKIP_CHECK=1");
    env.push_back("LC_ALL=C.UTF-8");
    if (const char* home = std::getenv("HOME"))
        env.push_back(std::string("HOME=") + home);
    return env;
}

} // namespace

ToolResult runTool(const std::vector<std::string>& argv, unsigned timeoutMs)
{
    ToolResult result;
    if (argv.empty())
        return result;
    platform::CapturedRunRequest request;
    request.argv = argv;
    request.environment = toolEnvironment();
    request.extraFolders = { "/usr/sbin", "/sbin" };
    request.timeoutMs = timeoutMs;
    const platform::CapturedRun run = platform::runCaptured(request);
    if (!run.started) {
        result.output = "cannot start " + argv[0];
        return result;
    }
    result.exitCode = run.exitCode;
    result.output = run.output;
    if (run.timedOut)
        result.output += "\n" + argv[0] + " did not finish in time";
    return result;
}

} // namespace kxra::vdrive
