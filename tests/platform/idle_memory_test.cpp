// The resident program gives back its start-up pages once it only waits: its own code
// and its libraries' come back when they run again, and what the loader relocated and
// what the program wrote is untouched.

#include "platform/idle_memory.h"

#include <gtest/gtest.h>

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

TEST(IdleMemory, GivesBackTheCodeOfTheProgramAndItsLibrariesAndKeepsRelocatedAndWrittenData)
{
    g_written = 41;
    const platform::ReleasedMemory released = platform::releaseIdleMemory();

    // How much leaves memory is the tray bench's to show (pages other processes map as
    // well stay); here: the code was given back, and everything still works after it.
    EXPECT_GT(released.programBytes, 0u);
    EXPECT_GT(released.libraryBytes, 0u);
    volatile int index = 1; // not folded: the call goes through the relocated table
    EXPECT_EQ(kOperations[index](5), 15);
    EXPECT_EQ(kOperations[index - 1](5), 10);
    EXPECT_EQ(g_written, 41);
    // Unwinding reads the program's unwind tables, given back with the code, and runs
    // the C++ library's code, given back with the libraries.
    EXPECT_THROW(throw std::runtime_error("after"), std::runtime_error);
    EXPECT_EQ(std::to_string(4096), "4096");
    // A second time gives back again what the first one's callers touched.
    EXPECT_GT(platform::releaseIdleMemory().programBytes, 0u);
}

} // namespace
} // namespace kxra::test
