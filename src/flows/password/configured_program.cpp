#include "drive/hap_pages.h"
#include "flows/password/unlock.h"

#include <filesystem>

namespace kxra::flows {

namespace fs = std::filesystem;

std::vector<std::string> splitCommandLine(const std::string& commandLine)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, inWord = false;
    for (char c : commandLine) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

std::string resolveInsideUnit(const std::string& unitRoot, const std::string& relativeProgram)
{
    if (unitRoot.empty() || relativeProgram.empty())
        return {};
    std::error_code error;
    const fs::path root = fs::canonical(unitRoot, error);
    if (error)
        return {};
    std::string relative = relativeProgram;
    for (char& c : relative) {
        if (c == '\\')
            c = '/';
    }
    while (!relative.empty() && relative.front() == '/')
        relative.erase(0, 1);
    // canonical() follows links too, so a link inside the unit that points out of it
    // is refused like "..\..".
    const fs::path program = fs::canonical(root / relative, error);
    if (error || !fs::is_regular_file(program, error))
        return {};
    const auto [rootEnd, _] = std::mismatch(root.begin(), root.end(), program.begin(), program.end());
    if (rootEnd != root.end())
        return {};
    return program.string();
}

int StartConfiguredProgram(PasswordFlow& flow, const std::string& commandLine)
{
    std::vector<std::string> words = splitCommandLine(commandLine);
    if (words.empty())
        return 1;
    const std::string relative = words.front();
    words.erase(words.begin());
    const auto& state = flow.ctx.state;
    bool startFailed = false;
    for (const std::string* root : { &state.ManageMountPoint, &state.UserMountPoint }) {
        const std::string program = resolveInsideUnit(*root, relative);
        if (program.empty())
            continue;
        platform::ProcessStart request;
        request.program = program;
        request.arguments = words;
        request.workingFolder = *root;
        int error = 0;
        if (flow.ctx.platform.processes.start(request, &error))
            return 0;
        // As from a drive letter: the user unit's copy is tried when the first fails.
        startFailed = true;
    }
    if (startFailed)
        return -2;
    return -1;
}

} // namespace kxra::flows
