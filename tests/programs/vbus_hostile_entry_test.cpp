// kxra with a bus folder holding entries that are no drive: a link to /dev/zero and a
// FIFO. It must neither grow nor hang: it finds no drive and says so.

#include "programs/virtual_bus_drive.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kxra::test {
namespace {

TEST(KxraHostileBusEntry, ALinkToDevZeroAndAFifoAreNoDrive)
{
    VirtualBusDrive drive({});
    std::filesystem::create_symlink("/dev/zero", drive.bus() / "KXZEROLINK000001");
    ASSERT_EQ(::mkfifo((drive.bus() / "KXFIFO0000000001").c_str(), 0600), 0);

    ProgramRun run;
    run.program = builtProgram("kxra");
    run.args = { "status" };
    run.env = drive.environment();
    run.timeout = std::chrono::seconds(30);
    const ProgramResult status = runProgram(run);
    EXPECT_FALSE(status.timedOut);
    EXPECT_EQ(status.exitCode, 3) << status.err;

    // The real drive beside them is still found.
    ASSERT_EQ(drive.plug().exitCode, 0);
    EXPECT_EQ(runProgram(run).exitCode, 0);
}

} // namespace
} // namespace kxra::test
