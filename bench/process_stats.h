#pragma once

// What an idle process costs: the context switches of all its threads (its wake-ups)
// and its resident memory, from /proc.

#include <cctype>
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

// Where a process's memory is, in KiB, from smaps_rollup and smaps: resident (Rss),
// proportional (Pss), unique (Private_Clean + Private_Dirty: pages no other process
// maps), anonymous, the heap, and the mappings of its own executable split into clean
// pages (the file's) and dirty ones (written: relocations, data).
struct MemoryFigures {
    long residentKiB = 0;
    long proportionalKiB = 0;
    long uniqueKiB = 0;
    long anonymousKiB = 0;
    long heapKiB = 0;
    long programCleanKiB = 0;
    long programDirtyKiB = 0;
};

inline long smapsValue(const std::string& line, const char* key)
{
    const std::string prefix = std::string(key) + ":";
    return line.rfind(prefix, 0) == 0 ? std::stol(line.substr(prefix.size())) : -1;
}

inline MemoryFigures memoryFigures(pid_t pid)
{
    MemoryFigures figures;
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream rollup(proc + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line)) {
        if (long value = smapsValue(line, "Rss"); value >= 0)
            figures.residentKiB = value;
        else if (long pss = smapsValue(line, "Pss"); pss >= 0)
            figures.proportionalKiB = pss;
        else if (long clean = smapsValue(line, "Private_Clean"); clean >= 0)
            figures.uniqueKiB += clean;
        else if (long dirty = smapsValue(line, "Private_Dirty"); dirty >= 0)
            figures.uniqueKiB += dirty;
        else if (long anonymous = smapsValue(line, "Anonymous"); anonymous >= 0)
            figures.anonymousKiB = anonymous;
    }
    std::error_code ec;
    const std::string program = std::filesystem::read_symlink(proc + "/exe", ec).string();
    std::ifstream smaps(proc + "/smaps");
    enum { Other, Program, Heap } mapping = Other;
    while (std::getline(smaps, line)) {
        // A mapping's first line: "start-end perms offset dev inode [path]".
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0]))
            && line.find('-') < line.find(' ')) {
            const auto path = line.find('/');
            if (!program.empty() && path != std::string::npos && line.substr(path) == program)
                mapping = Program;
            else
                mapping = line.ends_with("[heap]") ? Heap : Other;
            continue;
        }
        if (mapping == Heap) {
            if (long value = smapsValue(line, "Rss"); value >= 0)
                figures.heapKiB += value;
        } else if (mapping == Program) {
            if (long clean = smapsValue(line, "Private_Clean"); clean >= 0)
                figures.programCleanKiB += clean;
            else if (long shared = smapsValue(line, "Shared_Clean"); shared >= 0)
                figures.programCleanKiB += shared;
            else if (long dirty = smapsValue(line, "Private_Dirty"); dirty >= 0)
                figures.programDirtyKiB += dirty;
        }
    }
    return figures;
}

} // namespace kxra::bench
