// kxra and kxra-vdrive as separate processes: a drive plugged into a virtual bus.

#include "programs/virtual_bus_drive.h"

#include <gtest/gtest.h>

namespace kxra::test {
namespace {

TEST(KxraProgram, StatusOfAPluggedDriveAndNoDriveAfterUnplug)
{
    VirtualBusDrive drive({ "--initial-password", "Init#2024", "--first-use", "normal" });
    ASSERT_EQ(drive.plug().exitCode, 0);
    const ProgramResult status = drive.kxra({ "status", "--json" });
    EXPECT_EQ(status.exitCode, 0) << status.err;
    EXPECT_NE(status.out.find("\"locked\":false"), std::string::npos) << status.out;

    ASSERT_EQ(drive.unplug().exitCode, 0);
    const ProgramResult gone = drive.kxra({ "status" });
    EXPECT_EQ(gone.exitCode, 3) << gone.err;
    EXPECT_NE(gone.err.find("QVX7-PKDL, QVX7-PKDLU, QVX7-PKDLU3 is not connected."), std::string::npos)
        << gone.err;
}

} // namespace
} // namespace kxra::test
