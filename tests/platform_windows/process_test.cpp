// Programs started without a shell: each argument reaches the program exactly as given,
// only the standard streams pass, a program is found by its exact name, asked to end
// through its windows, and a captured run takes the output and bounds the time.

#include "helper_program.h"
#include "platform/captured_run.h"
#include "platform/win/command_line.h"
#include "platform/win/win_process_control.h"
#include "platform/win/win_text.h"
#include "support/temp_dir.h"
#include "window_search.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace kxra::platform::win {
namespace {

CapturedRun runHelper(std::vector<std::string> arguments, unsigned timeoutMs = 30000)
{
    CapturedRunRequest request;
    request.argv = { test::helperProgram() };
    request.argv.insert(request.argv.end(), arguments.begin(), arguments.end());
    request.timeoutMs = timeoutMs;
    return runCaptured(request);
}

const std::vector<std::string> kAwkwardArguments {
    "plain",
    "two words",
    "",
    "say \"hi\"",
    "C:\\folder\\",
    "C:\\folder with space\\",
    "back\\\\\"slash",
    "tab\there",
    "\xe6\x97\xa5\xe6\x9c\xac",
    "&|<>^%PATH%",
};

TEST(CommandLine, TheRuntimesParserGivesEveryArgumentBack)
{
    std::vector<std::wstring> wide { L"C:\\prog.exe" };
    for (const auto& argument : kAwkwardArguments)
        wide.push_back(widen(argument));
    const std::wstring line = commandLine(wide);
    int count = 0;
    wchar_t** parsed = ::CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(parsed, nullptr);
    ASSERT_EQ(count, static_cast<int>(wide.size())) << narrow(line);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(parsed[i], wide[static_cast<std::size_t>(i)]) << narrow(line);
    ::LocalFree(parsed);
}

TEST(CommandLine, BatchFilesAreKnownWhateverTheirSpelling)
{
    for (const wchar_t* name : { L"x.bat", L"C:\\a\\run.CMD", L"y.bat.", L"z.cmd " })
        EXPECT_TRUE(isBatchFile(name)) << narrow(name);
    for (const wchar_t* name : { L"x.exe", L"C:\\a.bat\\run.exe", L"batch", L"a.batx" })
        EXPECT_FALSE(isBatchFile(name)) << narrow(name);
}

TEST(ProcessStart, ArgumentsArriveVerbatimAndOnlyTheStreamsAreInherited)
{
    std::vector<std::string> arguments { "args" };
    arguments.insert(arguments.end(), kAwkwardArguments.begin(), kAwkwardArguments.end());
    const CapturedRun run = runHelper(arguments);
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 0);
    std::string expected;
    for (const auto& argument : kAwkwardArguments)
        expected += argument + "\n";
    EXPECT_EQ(run.output, expected);
}

TEST(ProcessStart, ExitCodesAndTheEndAreReported)
{
    WinProcessControl processes;
    ProcessStart start;
    start.program = test::helperProgram();
    start.arguments = { "exit", "42" };
    start.quiet = true;
    int error = -1;
    const auto pid = processes.start(start, &error);
    ASSERT_TRUE(pid);
    EXPECT_EQ(error, 0);
    int code = 0;
    ASSERT_TRUE(processes.waitForExit(*pid, 30000, &code));
    EXPECT_EQ(code, 42);

    start.arguments = { "sleep", "20000" };
    const auto sleeper = processes.start(start);
    ASSERT_TRUE(sleeper);
    EXPECT_FALSE(processes.waitForExit(*sleeper, 100));
    // Without a window, the end is by force, with the code SIGTERM gives on Linux.
    ASSERT_TRUE(processes.terminate(*sleeper));
    ASSERT_TRUE(processes.waitForExit(*sleeper, 30000, &code));
    EXPECT_EQ(code, 143);
}

TEST(ProcessStart, WhatTheSystemWouldHandToAShellIsRefused)
{
    WinProcessControl processes;
    test::TempDir dir;
    std::ofstream(dir / "run.bat") << "@echo off\r\n";
    ProcessStart start;
    int error = 0;
    start.program = (dir / "run.bat").string();
    EXPECT_FALSE(processes.start(start, &error));
    EXPECT_EQ(error, EINVAL);
    start.program = (dir / "missing.exe").string();
    EXPECT_FALSE(processes.start(start, &error));
    EXPECT_EQ(error, ENOENT);
    start.program.clear();
    EXPECT_FALSE(processes.start(start, &error));
}

TEST(ProcessEnd, AProgramWithAWindowIsAskedToCloseIt)
{
    WinProcessControl processes;
    ProcessStart start;
    start.program = test::helperProgram();
    start.arguments = { "window", "kxra close me", "9" };
    start.quiet = true;
    const auto pid = processes.start(start);
    ASSERT_TRUE(pid);
    // The window comes a moment after the start.
    const bool shown = test::windowOfProcess(static_cast<DWORD>(*pid), L"kxra close me", 10000) != nullptr;
    ASSERT_TRUE(processes.terminate(*pid));
    ASSERT_TRUE(shown);
    int code = 0;
    ASSERT_TRUE(processes.waitForExit(*pid, 30000, &code));
    EXPECT_EQ(code, 9) << "the program ended itself on the close request";
}

TEST(ProcessLookup, ByTheExactExecutableName)
{
    WinProcessControl processes;
    ProcessStart start;
    start.program = test::helperProgram();
    start.arguments = { "sleep", "20000" };
    start.quiet = true;
    const auto pid = processes.start(start);
    ASSERT_TRUE(pid);
    const auto found = processes.findByName("kxra-test-helper.exe");
    ASSERT_TRUE(found);
    EXPECT_FALSE(processes.findByName("KXRA-TEST-HELPER.EXE")) << "the name is compared exactly";
    EXPECT_FALSE(processes.findByName("kxra-test-helper"));
    EXPECT_EQ(processes.findByName(""), std::nullopt);
    // Wine leaves the console host of a program ended while it still starts running, with
    // the test's output pipe: the helper is given its moment first.
    EXPECT_FALSE(processes.waitForExit(*pid, 200));
    processes.terminate(*pid);
    EXPECT_TRUE(processes.waitForExit(*pid, 30000));
}

TEST(CapturedRun, OutputIsTakenUpToTheCapAndTheTimeIsBounded)
{
    const CapturedRun printed = runHelper({ "print", "both streams" });
    EXPECT_EQ(printed.exitCode, 0);
    EXPECT_EQ(printed.output, "both streamsboth streams");

    CapturedRunRequest capped;
    capped.argv = { test::helperProgram(), "print", std::string(1000, 'x') };
    capped.outputCap = 100;
    const CapturedRun cut = runCaptured(capped);
    EXPECT_EQ(cut.output.size(), 100u);

    const auto started = std::chrono::steady_clock::now();
    const CapturedRun slow = runHelper({ "sleep", "30000" }, 500);
    EXPECT_TRUE(slow.started);
    EXPECT_TRUE(slow.timedOut);
    EXPECT_EQ(slow.exitCode, -1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));

    CapturedRunRequest missing;
    missing.argv = { "kxra-no-such-tool" };
    EXPECT_FALSE(runCaptured(missing).started);
}

} // namespace
} // namespace kxra::platform::win
