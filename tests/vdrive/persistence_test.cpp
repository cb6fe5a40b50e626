// Persistence and fault injection: a kill at every step of a state write, an unplug
// at every command of an operation, faults armed across processes, two processes on
// one drive, a corrupt state file.

#include "vdrive_fixture.h"

#include "vdrive/vdrive_cli.h"

#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace kxra::vdrive::test {
namespace {

Bytes filled(std::uint8_t v)
{
    return Bytes(512, v);
}

class PersistenceTest : public DriveFixture {
protected:
    Bytes page(int n)
    {
        auto s = state();
        return Bytes(s.pages[n].data.begin(), s.pages[n].data.end());
    }
    int cli(std::vector<std::string> args, std::string* output = nullptr)
    {
        std::ostringstream o, e;
        int rc = runVdriveCli(args, o, e);
        if (output)
            *output = o.str() + e.str();
        return rc;
    }
};

TEST_F(PersistenceTest, KillAtEveryStepOfAWriteLeavesOldOrNew)
{
    const Bytes before = page(12);
    for (int point = 1; point <= 3; ++point) {
        SCOPED_TRACE(point);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setCrashPointForTests(point);
            VirtualDeviceBus bus(m_dir / "bus");
            Bytes data = filled(static_cast<std::uint8_t>(point));
            bus.scsiCommand(unit(1), pageCdb(0x62, 12), DataDirection::Out, data, 1000);
            _exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 77);
        std::string error;
        auto s = loadState(paths(), &error);
        ASSERT_TRUE(s) << error;
        Bytes now(s->pages[12].data.begin(), s->pages[12].data.end());
        EXPECT_TRUE(now == filled(static_cast<std::uint8_t>(point)) || now == before
            || now == filled(static_cast<std::uint8_t>(point - 1)))
            << "page 12 is neither old nor new";
        if (point == 3) {
            EXPECT_EQ(now, filled(3)) << "renamed: the new state stands";
        }
    }
}

TEST_F(PersistenceTest, UnplugAtEveryCommandOfAnOperationLeavesEachPageOldOrNew)
{
    // The operation: write pages 6, 12 and 14, then read them back: six commands.
    const std::array<int, 3> pages = { 6, 12, 14 };
    for (int n = 1; n <= 7; ++n) {
        SCOPED_TRACE(n);
        std::string error;
        std::array<Bytes, 3> before;
        for (int i = 0; i < 3; ++i)
            before[i] = page(pages[i]);
        std::ostringstream o, e;
        ASSERT_EQ(runVdriveCli({ "fault", paths().dir.string(), "--unplug", std::to_string(n) }, o, e), 0)
            << e.str();
        bool unplugged = false;
        std::uint8_t value = static_cast<std::uint8_t>(0x10 + n);
        for (int i = 0; i < 3 && !unplugged; ++i) {
            Exchange x = out(pageCdb(0x62, pages[i]), filled(value));
            unplugged = x.outcome.hostStatus == 1;
            if (!unplugged) {
                ASSERT_TRUE(x.good());
            }
        }
        for (int i = 0; i < 3 && !unplugged; ++i)
            unplugged = in(pageCdb(0x63, pages[i]), 512).outcome.hostStatus == 1;
        EXPECT_EQ(unplugged, n <= 6);
        ASSERT_EQ(runVdriveCli({ "fault", paths().dir.string(), "--clear" }, o, e), 0);
        if (unplugged) {
            EXPECT_TRUE(m_bus->usbDevices().empty());
            EXPECT_EQ(in(pageCdb(0x63, 6), 512).outcome.openError, ENOENT);
            ASSERT_TRUE(plugDrive(paths(), m_dir / "bus", false, &error)) << error;
        }
        for (int i = 0; i < 3; ++i) {
            Exchange x = in(pageCdb(0x63, pages[i]), 512);
            ASSERT_TRUE(x.good());
            EXPECT_TRUE(x.data == before[i] || x.data == filled(value));
            EXPECT_EQ(x.data == filled(value), n > i + 1) << "page " << pages[i];
        }
    }
}

TEST_F(PersistenceTest, FailCorruptAndDropFireOnceAtTheirCommand)
{
    std::string text;
    ASSERT_EQ(
        cli({ "fault", paths().dir.string(), "--fail", "1", "--corrupt", "2", "--drop", "3" }, &text), 0)
        << text;
    Exchange failed = in(vendorCdb(0x03, 0x01), 62);
    EXPECT_EQ(failed.senseCode(), sense::kInternalFailure);
    Exchange corrupt = in(vendorCdb(0x03, 0x01), 62);
    ASSERT_TRUE(corrupt.good());
    EXPECT_NE(Bytes(corrupt.data.begin(), corrupt.data.begin() + 3), hexBytes("312e30"));
    Exchange dropped = out(pageCdb(0x62, 12), filled(0x77));
    EXPECT_EQ(dropped.outcome.hostStatus, 3) << "time-out";
    EXPECT_EQ(page(12), filled(0x77)) << "a dropped reply still ran";
    Exchange fine = in(vendorCdb(0x03, 0x01), 62);
    EXPECT_TRUE(fine.good());
    EXPECT_EQ(Bytes(fine.data.begin(), fine.data.begin() + 3), hexBytes("312e30"));
    ASSERT_EQ(cli({ "fault", paths().dir.string() }, &text), 0);
    EXPECT_NE(text.find("fail: 0\ncorrupt: 0\ndrop: 0\nunplug: 0"), std::string::npos)
        << "all fired: " << text;
    EXPECT_FALSE(std::filesystem::exists(paths().faults()));
}

TEST_F(PersistenceTest, TwoProcessesShareOneDrive)
{
    std::array<pid_t, 2> children {};
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            VirtualDeviceBus bus(m_dir / "bus");
            int failures = 0;
            for (int i = 1; i <= 25; ++i) {
                Bytes data = filled(static_cast<std::uint8_t>(i));
                data[0] = static_cast<std::uint8_t>(c);
                auto o = bus.scsiCommand(unit(1), pageCdb(0x62, 12 + c), DataDirection::Out, data, 1000);
                Bytes back(512);
                auto r = bus.scsiCommand(unit(1), pageCdb(0x63, 12 + c), DataDirection::In, back, 1000);
                failures += (o.status != 0 || r.status != 0 || back != data);
            }
            _exit(failures == 0 ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    Bytes p12 = page(12), p13 = page(13);
    EXPECT_EQ(p12[0], 0);
    EXPECT_EQ(p12[1], 25);
    EXPECT_EQ(p13[0], 1);
    EXPECT_EQ(p13[1], 25);
}

TEST_F(PersistenceTest, CorruptStateIsReportedNotReset)
{
    auto text = readWholeFile(paths().state());
    ASSERT_TRUE(text);
    std::string broken = *text;
    broken[broken.size() / 2] ^= 1;
    ASSERT_TRUE(writeFileAtomic(paths().state(), broken, nullptr));
    Exchange e = in(vendorCdb(0x03, 0x01), 62);
    EXPECT_EQ(e.senseCode(), sense::kInternalFailure);
    std::string output;
    EXPECT_EQ(cli({ "inspect", paths().dir.string() }, &output), 1);
    EXPECT_NE(output.find("corrupt"), std::string::npos) << output;
    EXPECT_EQ(*readWholeFile(paths().state()), broken) << "left as found";
    EXPECT_TRUE(m_bus->usbDevices().empty());

    ASSERT_TRUE(writeFileAtomic(paths().state(), text->substr(0, 100), nullptr));
    EXPECT_EQ(cli({ "inspect", paths().dir.string() }, &output), 1);
}

} // namespace
} // namespace kxra::vdrive::test
