// The format program meets a partition that the desktop mounted after the re-read: the
// format unmounts it right before mkfs.fat, which refuses a mounted volume. A real loop
// device, a real mount and the real mkfs.fat; skipped where this process may not mount.

#include "format/format_run.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/scripted_device_bus.h"
#include "platform/linux/mount_table.h"
#include "support/fat_tools.h"
#include "support/temp_dir.h"
#include "support_drive/real_time_processes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace kxra;

namespace {

bool mountedAt(const std::string& node)
{
    std::ifstream in("/proc/self/mountinfo");
    std::stringstream text;
    text << in.rdbuf();
    return !platform::mountPointsOf(node, text.str()).empty();
}

// A 16 MiB file system on a loop device, mounted in a temporary folder.
class MountedLoopDevice {
public:
    MountedLoopDevice()
    {
        const std::string image = (m_dir / "disk.img").string();
        std::ofstream(image).close();
        std::filesystem::resize_file(image, 16u << 20);
        const test::ToolRun attached = test::runTool({ "losetup", "--find", "--show", image });
        if (attached.exitCode != 0) {
            m_why = "no loop device: " + attached.output;
            return;
        }
        m_node = attached.output.substr(0, attached.output.find('\n'));
        std::filesystem::create_directories(m_dir / "mnt");
        // FAT as a desktop finds it; ext2 where this kernel has no vfat (the kind of file
        // system does not matter to mkfs.fat's refusal or to the unmount).
        const std::string mountPoint = (m_dir / "mnt").string();
        test::ToolRun mounted;
        if (test::runTool({ "mkfs.fat", "-F", "16", m_node }).exitCode == 0)
            mounted = test::runTool({ "mount", "-t", "vfat", m_node, mountPoint });
        if (mounted.exitCode != 0 && test::runTool({ "mkfs.ext2", "-q", "-F", m_node }).exitCode == 0)
            mounted = test::runTool({ "mount", "-t", "ext2", m_node, mountPoint });
        if (mounted.exitCode != 0) {
            m_why = "this process may not mount: " + mounted.output;
            return;
        }
        std::ofstream(m_dir / "mnt" / "old.txt") << "written before the format\n";
    }
    ~MountedLoopDevice()
    {
        if (m_node.empty())
            return;
        if (mountedAt(m_node))
            test::runTool({ "umount", (m_dir / "mnt").string() });
        test::runTool({ "losetup", "-d", m_node });
    }
    bool ready() const { return m_why.empty(); }
    const std::string& why() const { return m_why; }
    const std::string& node() const { return m_node; }

private:
    test::TempDir m_dir;
    std::string m_node;
    std::string m_why;
};

// The device tree of a loop device: one unit whose partition is the node itself; the
// unmount is the real one of the Linux bus without a disk service.
class LoopBus : public platform::ScriptedDeviceBus {
public:
    bool unmounts = true;
    int unmountUnit(const std::string& unitNode) override
    {
        return unmounts ? platform::unmountMountsOf(unitNode) : -ENOSYS;
    }
};

TEST(FormatMountedPartition, UnmountedRightBeforeMkfsFatWhichRefusesItOtherwise)
{
    for (const bool unmounts : { true, false }) {
        SCOPED_TRACE(unmounts ? "unmounted first" : "left mounted");
        MountedLoopDevice loop;
        if (!loop.ready())
            GTEST_SKIP() << loop.why();
        ASSERT_TRUE(mountedAt(loop.node()));

        LoopBus bus;
        bus.unmounts = unmounts;
        platform::BlockUnitEntry unit;
        unit.devNode = loop.node();
        unit.partitions = { loop.node() };
        bus.units.push_back(unit);
        platform::FakeClock clock;
        test::RealTimeProcesses processes;
        transport::CommandLayer commands(bus, clock);
        app::ProgramState state;
        state.OsClass = 4;
        format::FormatHost host { processes };
        format::FormatRunRequest request;
        request.unitNode = loop.node();
        request.fatType = 16;
        request.label = "fresh";
        request.sizeSectors = 32768;

        const int result = format::RunFormatCom(commands, state, host, request);
        if (unmounts) {
            EXPECT_EQ(result, format::kRunOk);
            EXPECT_FALSE(mountedAt(loop.node()));
            const test::ToolRun checked = test::runTool({ "fsck.fat", "-n", loop.node() });
            EXPECT_EQ(checked.exitCode, 0) << checked.output;
            EXPECT_EQ(test::runTool({ "fatlabel", loop.node() }).output, "FRESH\n");
        } else {
            EXPECT_EQ(result, format::kRunFailed) << "mkfs.fat must refuse the mounted volume";
        }
    }
}

TEST(FormatMountedPartition, MountPointsOfADiskAndItsPartitionsOnly)
{
    const std::string table = "36 35 98:0 / /mnt1 rw - ext3 /dev/sdb rw\n"
                              "37 35 98:1 / /media/user/MY\\040DISK rw shared:1 - vfat /dev/sdb1 rw\n"
                              "38 35 98:2 / /other rw - vfat /dev/sdb10 rw\n"
                              "39 35 98:3 / /not-mine rw - vfat /dev/sdbb1 rw\n"
                              "40 35 7:0 / /loop rw - vfat /dev/loop0p1 rw\n"
                              "41 35 7:1 / /loop-other rw - vfat /dev/loop01 rw\n";
    EXPECT_EQ(platform::mountPointsOf("/dev/sdb", table),
        (std::vector<std::string> { "/other", "/media/user/MY DISK", "/mnt1" }));
    EXPECT_EQ(platform::mountPointsOf("/dev/loop0", table), (std::vector<std::string> { "/loop" }));
    EXPECT_TRUE(platform::mountPointsOf("/dev/sdc", table).empty());
}

} // namespace
