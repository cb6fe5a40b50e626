#include "support_drive/virtual_drive_fixture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kxra;

namespace {

// The answers to the same commands, asked over one route.
struct Answers {
    std::vector<std::uint8_t> page3, areaTable, status0, status1;
    bool operator==(const Answers&) const = default;
};

Answers ask(test::VirtualDriveFixture& drive, const app::DeviceRef& ref)
{
    Answers a;
    auto& commands = drive.commands();
    std::array<std::uint8_t, 512> page {};
    EXPECT_EQ(commands.CmdReadPage(ref, 3, drive.context().pageAccessCodeText(), page), 0);
    a.page3.assign(page.begin(), page.end());
    transport::AreaTable table;
    EXPECT_EQ(commands.CmdReadAreaTable(ref, table), 0);
    a.areaTable.assign(table.bytes.begin(), table.bytes.end());
    transport::AreaStatus status;
    EXPECT_EQ(commands.CmdGetAreaStatus(ref, 0, status), 0);
    a.status0.assign(status.bytes.begin(), status.bytes.end());
    EXPECT_EQ(commands.CmdGetAreaStatus(ref, 1, status), 0);
    a.status1.assign(status.bytes.begin(), status.bytes.end());
    return a;
}

} // namespace

TEST(RouteAgreement, ScsiAndHidGiveTheSameAnswers)
{
    vdrive::CreateOptions options;
    options.initialPassword = "Secret-42";
    test::VirtualDriveFixture drive(options);
    const Answers scsi = ask(drive, drive.manageUnit());
    ASSERT_TRUE(drive.unplug());
    ASSERT_TRUE(drive.plug(true));
    const Answers hid = ask(drive, drive.hidInterface());
    EXPECT_EQ(scsi, hid);
    // Not trivially equal: the page and the table carry the drive's content.
    EXPECT_NE(scsi.areaTable[0], 0);
    EXPECT_NE(scsi.status0, std::vector<std::uint8_t>(16, 0));
}
