#pragma once

// Runs a built program as a separate process, the way a user or a script does: its
// own environment, its standard input from a text, its output captured, a time-out.

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kxra::test {

struct ProgramResult {
    int exitCode = -1; // the exit status; 128 + N when ended by signal N
    bool timedOut = false;
    std::string out;
    std::string err;
};

struct ProgramRun {
    std::filesystem::path program;
    std::vector<std::string> args;
    // Set (or, with std::nullopt, removed) on top of this process's environment.
    std::map<std::string, std::optional<std::string>> env;
    std::string input; // written to standard input, which is then closed
    std::optional<std::filesystem::path> workDir;
    std::chrono::milliseconds timeout { 120'000 };
};

// This process's environment with the changes applied, as NAME=VALUE entries.
std::vector<std::string> mergedEnvironment(const std::map<std::string, std::optional<std::string>>& changes);

// Starts the program, feeds its input, waits for it (killing it at the time-out).
ProgramResult runProgram(const ProgramRun& run);

// The built executables of this tree.
std::filesystem::path builtProgram(const std::string& name);

} // namespace kxra::test
