#pragma once

// What an idle process costs: the context switches of all its threads (its wake-ups)
// and its resident memory, from /proc.

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/types.h>
#include <utility>

namespace kxra::bench {

// Context switches of every thread of the process, and its resident memory in KiB.
inline std::pair<long, long> switchesAndRss(pid_t pid)
{
    namespace fs = std::filesystem;
    long switches = 0;
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(tasks, ec)) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0
                || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                switches += std::stol(line.substr(line.find(':') + 1));
        }
    }
    long rss = 0;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            rss = std::stol(line.substr(6));
    }
    return { switches, rss };
}

// The process's proportional share of its memory in KiB (Pss: each shared page divided
// among the processes mapping it), what it adds beside the other Qt programs of a desktop.
inline long proportionalKiB(pid_t pid)
{
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line)) {
        if (line.rfind("Pss:", 0) == 0)
            return std::stol(line.substr(4));
    }
    return 0;
}

// The process's anonymous memory in KiB (RssAnon: its heap, stacks and other pages it
// made itself), which, unlike the shares of mapped files, does not move with what else
// runs on the machine.
inline long anonymousKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("RssAnon:", 0) == 0)
            return std::stol(line.substr(8));
    }
    return 0;
}

} // namespace kxra::bench
