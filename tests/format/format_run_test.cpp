// The system's format pass: mkfs.fat's arguments, its poll budget and what each way of
// ending gives, with a scripted process table in virtual time.

#include "format/format_prepare.h"
#include "format/format_run.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_process_control.h"
#include "platform/fake/scripted_device_bus.h"
#include "platform/linux/mkfs_fat_program.h"

#include <gtest/gtest.h>

#include <optional>

using namespace kxra;
using namespace kxra::transport;
using namespace kxra::format;

namespace {

TEST(FormatRun, PollBudgetGrowsOnlyOnASlowLinkAboveTwoGigabytes)
{
    struct Case {
        uint32_t sectors;
        bool slow;
        bool major6;
        unsigned rounds;
    };
    const Case cases[] = {
        { 4'194'304, true, true, 45 }, // not above the threshold
        { 4'194'305 + 2'097'152, false, true, 45 }, // fast link
        { 4'194'304 + 2'097'151, true, false, 45 }, // extra 0
        { 4'194'304 + 2'097'152, true, false, 45 + 32 },
        { 4'194'304 + 2'097'152, true, true, 60 + 60 },
        { 4'194'304 + 3 * 2'097'152, true, true, 60 + 180 },
        { 0xFFFF'FFFFu, true, true, 60 + 600 }, // extra capped at 10
        { 0xFFFF'FFFFu, true, false, 45 + 320 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatPollBudget(c.sectors, c.slow, c.major6), c.rounds) << c.sectors;
}

TEST(FormatRun, ArgumentsNameTheTypeTheLabelAndAPartitionInsideAFile)
{
    using Target = platform::DeviceBus::FormatTarget;
    EXPECT_EQ(platform::linux_impl::mkfsArguments(Target { "/dev/sdb1", 0, 0 }, 32, "My Volume Label"),
        (std::vector<std::string> { "-F", "32", "-n", "MY VOLUME L", "/dev/sdb1" }));
    EXPECT_EQ(platform::linux_impl::mkfsArguments(Target { "/d/lun0.img", 32, 131040 }, 16, ""),
        (std::vector<std::string> {
            "-F", "16", "-n", "", "-h", "32", "--offset=32", "/d/lun0.img", "65520" }));
}

// A unit with one partition on a scripted bus, mkfs.fat as a scripted process.
struct RunFixture {
    platform::ScriptedDeviceBus bus;
    platform::FakeClock clock;
    platform::FakeProcessControl processes;
    CommandLayer commands { bus, clock };
    app::ProgramState state;
    FormatHost host { processes, { "/bin/true" } };
    FormatRunRequest request;

    RunFixture()
    {
        platform::BlockUnitEntry unit;
        unit.devNode = "/dev/sdx";
        unit.partitions = { "/dev/sdx1" };
        bus.units.push_back(unit);
        state.OsClass = 4;
        state.OsKind = 6;
        request.unitNode = "/dev/sdx";
        request.fatType = 16;
        request.label = "data";
        request.sizeSectors = 131072;
    }
};

TEST(FormatRun, EachWayTheProgramEndsGivesItsResult)
{
    struct Case {
        const char* name;
        int osClass;
        std::optional<unsigned> endsInRound; // nothing: still running
        int exitCode;
        int result;
        bool terminated;
    };
    const Case cases[] = {
        { "ends well in round 3", 4, 3, 0, 0, false },
        { "ends well in the last round", 4, 45, 0, 0, false },
        { "fails", 4, 2, 1, 5, false },
        { "killed by a signal", 4, 1, 128 + 9, 5, false },
        { "still running: left alone", 4, std::nullopt, 0, 6, false },
        { "ends one round too late", 3, 46, 0, 6, false },
        { "still running on 98 SE: ended, goes on", 1, std::nullopt, 0, 0, true },
    };
    for (const Case& c : cases) {
        RunFixture f;
        f.state.OsClass = c.osClass;
        unsigned rounds = 0;
        f.processes.onWait([&](platform::ProcessId pid, unsigned timeoutMs) {
            EXPECT_EQ(timeoutMs, 0u); // polled, never waited on
            if (c.endsInRound && ++rounds == *c.endsInRound)
                f.processes.end(pid, c.exitCode);
        });
        EXPECT_EQ(RunFormatCom(f.commands, f.state, f.host, f.request), c.result) << c.name;
        ASSERT_EQ(f.processes.started().size(), 1u) << c.name;
        const auto& started = f.processes.started()[0];
        EXPECT_EQ(started.program, "/bin/true");
        EXPECT_EQ(started.arguments, (std::vector<std::string> { "-F", "16", "-n", "DATA", "/dev/sdx1" }));
        EXPECT_EQ(f.processes.terminated().empty(), !c.terminated) << c.name;
        if (c.result == 6) {
            EXPECT_EQ(f.processes.waits().size(), 45u) << c.name;
        }
    }
}

TEST(FormatRun, RefusalsBeforeTheStart)
{
    {
        RunFixture f;
        f.state.OsClass = 0;
        EXPECT_EQ(RunFormatCom(f.commands, f.state, f.host, f.request), 1);
    }
    {
        RunFixture f;
        f.host.programPaths = { "/nonexistent/mkfs.fat" };
        EXPECT_EQ(RunFormatCom(f.commands, f.state, f.host, f.request), 3);
        EXPECT_EQ(f.clock.sleeps(), std::vector<std::uint64_t> { 10 }); // searched twice
    }
    {
        RunFixture f;
        f.host.programPaths = {};
        EXPECT_EQ(RunFormatCom(f.commands, f.state, f.host, f.request), 2);
        EXPECT_TRUE(f.processes.started().empty());
    }
    {
        RunFixture f;
        f.processes.failStarts(ENOENT);
        EXPECT_EQ(RunFormatCom(f.commands, f.state, f.host, f.request), 4);
        EXPECT_EQ(f.clock.sleeps(), std::vector<std::uint64_t> { 1000 });
    }
    {
        // No partition to run on: never the whole unit, whose partition table we wrote.
        RunFixture f;
        f.bus.units[0].partitions.clear();
        EXPECT_EQ(RunFormatCom(f.commands, f.state, f.host, f.request), 4);
        EXPECT_TRUE(f.processes.started().empty());
    }
    {
        RunFixture f;
        f.request.fat32 = true;
        f.processes.onWait([&](platform::ProcessId pid, unsigned) { f.processes.end(pid, 0); });
        EXPECT_EQ(RunFormatCom(f.commands, f.state, f.host, f.request), 0);
        EXPECT_EQ(f.processes.started()[0].arguments[1], "32");
    }
}

// A format program whose arguments the test scripts: what the system's program is given
// is what RunFormatCom starts, and a unit it has nothing for is never started on.
struct ScriptedProgram : platform::FormatProgram {
    int result = 0;
    std::vector<std::string> given { "K:", "/Q" };
    std::vector<std::string> searchPaths() override { return { "/bin/true" }; }
    int checkTarget(platform::DeviceBus&, const std::string&) override { return result; }
    int arguments(platform::DeviceBus&, const std::string& unitNode, int fatBits, std::string_view label,
        std::vector<std::string>& out) override
    {
        calls.push_back(unitNode + " " + std::to_string(fatBits) + " " + std::string(label));
        if (result == 0)
            out = given;
        return result;
    }
    std::vector<std::string> calls;
};

TEST(FormatRun, StartsWhatTheSystemsProgramIsGivenAndNothingWithoutATarget)
{
    for (const int given : { 0, -ENOENT, -EXDEV }) {
        SCOPED_TRACE(given);
        RunFixture f;
        ScriptedProgram program;
        program.result = given;
        f.host.program = &program;
        f.processes.onWait([&](platform::ProcessId pid, unsigned) { f.processes.end(pid, 0); });
        EXPECT_EQ(RunFormatCom(f.commands, f.state, f.host, f.request), given == 0 ? 0 : 4);
        EXPECT_EQ(program.calls, std::vector<std::string> { "/dev/sdx 16 data" });
        if (given != 0) {
            EXPECT_TRUE(f.processes.started().empty());
            continue;
        }
        ASSERT_EQ(f.processes.started().size(), 1u);
        EXPECT_EQ(f.processes.started()[0].arguments, program.given);
        EXPECT_TRUE(f.processes.started()[0].quiet);
    }
}

TEST(FormatPrepare, ChecksTheSystemTheProgramAndTheLock)
{
    RunFixture f;
    EXPECT_EQ(FormatPrepare(f.commands, f.state, f.host, "/dev/sdx"), 0);
    EXPECT_EQ(f.clock.sleeps(), (std::vector<std::uint64_t> { 1000, 10 }));

    f.bus.exclusiveOpenError["/dev/sdx"] = EBUSY; // mounted or held elsewhere
    EXPECT_EQ(FormatPrepare(f.commands, f.state, f.host, "/dev/sdx"), 30);
    f.bus.exclusiveOpenError["/dev/sdx"] = ENOENT;
    EXPECT_EQ(FormatPrepare(f.commands, f.state, f.host, "/dev/sdx"), 30);
    f.host.programPaths = { "/nonexistent/mkfs.fat" };
    EXPECT_EQ(FormatPrepare(f.commands, f.state, f.host, "/dev/sdx"), 18);
    f.host.programPaths = {}; // the system folder that holds it is unknown
    EXPECT_EQ(FormatPrepare(f.commands, f.state, f.host, "/dev/sdx"), 17);
    f.state.OsClass = 0;
    EXPECT_EQ(FormatPrepare(f.commands, f.state, f.host, "/dev/sdx"), 1);
}

} // namespace
