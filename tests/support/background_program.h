#pragma once

// A built program started in the background, as a user leaves a monitor running: its
// own environment, standard input from a text, standard output and error in files the
// test can read while it runs, a signal on demand, a bounded wait for its end.

#include "support/program_run.h"
#include "support/temp_dir.h"

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>

namespace kxra::test {

class BackgroundProgram {
public:
    explicit BackgroundProgram(const ProgramRun& run);
    ~BackgroundProgram(); // kills a program still running
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    pid_t pid() const { return m_pid; }
    std::string out() const;
    std::string err() const;
    // Waits until standard error holds the text; false at the time-out or when the program ended first.
    bool waitForErr(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(60));
    void signal(int number);
    // The exit code (128 + N after signal N), or nothing at the time-out.
    std::optional<int> waitExit(std::chrono::milliseconds timeout = std::chrono::seconds(30));

private:
    TempDir m_dir;
    pid_t m_pid = -1;
    std::optional<int> m_exit;
};

} // namespace kxra::test
