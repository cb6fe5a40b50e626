// The resident program gives back its start-up pages once it only waits: its own code
// leaves memory and comes back when it runs again, and what the loader relocated and
// what the program wrote is untouched.

#include "ui/dialogs/idle_memory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace kxra::test {
namespace {

int twice(int value)
{
    return 2 * value;
}

int thrice(int value)
{
    return 3 * value;
}

// Pointers in read-only data: in a position-independent program the loader writes them.
using Operation = int (*)(int);
const Operation kOperations[] = { &twice, &thrice };
int g_written = 1;

// Resident KiB of this program's code mapping.
long residentProgramCodeKiB()
{
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool code = false;
    long total = 0;
    while (std::getline(smaps, line)) {
        if (line.find(" r-xp ") != std::string::npos || line.find(" r--p ") != std::string::npos
            || line.find(" rw-p ") != std::string::npos) {
            code = line.find(" r-xp ") != std::string::npos && line.ends_with(program);
            continue;
        }
        if (code && line.rfind("Rss:", 0) == 0)
            total += std::stol(line.substr(4));
    }
    return total;
}

TEST(IdleMemory, GivesBackTheProgramsCodeAndKeepsRelocatedAndWrittenData)
{
    g_written = 41;
    const long before = residentProgramCodeKiB();
    const ui::ReleasedMemory released = ui::releaseIdleMemory();
    const long after = residentProgramCodeKiB();

    EXPECT_GT(released.programBytes, 0u);
    EXPECT_LT(after, before) << "the code's pages stayed resident";
    volatile int index = 1; // not folded: the call goes through the relocated table
    EXPECT_EQ(kOperations[index](5), 15);
    EXPECT_EQ(kOperations[index - 1](5), 10);
    EXPECT_EQ(g_written, 41);
    // Unwinding reads the program's unwind tables, given back with the code.
    EXPECT_THROW(throw std::runtime_error("after"), std::runtime_error);
    // A second time gives back again what the first one's callers touched.
    EXPECT_GT(ui::releaseIdleMemory().programBytes, 0u);
}

} // namespace
} // namespace kxra::test
