#include "programs/cut_sweep.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>

namespace kxra::test {

const char* cutOption(Cut cut)
{
    switch (cut) {
    case Cut::Unplug:
        return "--unplug";
    case Cut::Drop:
        return "--drop";
    case Cut::Fail:
        return "--fail";
    }
    return "";
}

std::string lines(std::initializer_list<const char*> texts)
{
    std::string text;
    for (const char* t : texts)
        text += std::string(t) + "\n";
    return text;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

void PrintTo(const SweepCase& c, std::ostream* out)
{
    *out << c.name;
}

CutFixture::CutFixture(const std::vector<std::string>& createOptions, const Prepare& prepare)
    : m_drive(createOptions)
    , m_template(m_drive.bus().parent_path() / "template")
    , m_settingsTemplate(m_drive.bus().parent_path() / "settings-template")
{
    EXPECT_EQ(m_drive.plug().exitCode, 0);
    if (prepare)
        m_extraArgs = prepare(*this);
    m_before = readDrivePages(m_drive);
    m_slotsBefore = autoLoginSlotsInUse(m_drive);
    EXPECT_EQ(m_drive.unplug().exitCode, 0);
    std::filesystem::copy(m_drive.drive(), m_template, std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(m_settingsTemplate);
    std::filesystem::copy(m_drive.home(), m_settingsTemplate, std::filesystem::copy_options::recursive);
}

void CutFixture::restore()
{
    m_drive.unplug();
    std::filesystem::remove_all(m_drive.drive());
    std::filesystem::copy(m_template, m_drive.drive(), std::filesystem::copy_options::recursive);
    std::filesystem::remove_all(m_drive.home());
    std::filesystem::copy(m_settingsTemplate, m_drive.home(), std::filesystem::copy_options::recursive);
    ASSERT_EQ(m_drive.plug().exitCode, 0);
}

Profile profileOf(CutFixture& fixture, const SweepCase& c)
{
    Profile profile;
    const auto trace = fixture.drive().bus().parent_path() / "profile.trace";
    std::filesystem::remove(trace);
    std::vector<std::string> command = c.command;
    command.insert(command.end(), fixture.extraArgs().begin(), fixture.extraArgs().end());
    const ProgramResult run
        = fixture.drive().kxraWith({ { "KXRA_TRACE", trace.string() } }, command, c.input);
    EXPECT_EQ(run.exitCode, 0) << "the uncut run failed\n" << run.err;
    std::ifstream in(trace);
    std::string line;
    std::vector<int> last(c.turningCommands.size(), 0);
    while (std::getline(in, line)) {
        if (line.rfind("C ", 0) != 0)
            continue;
        ++profile.commands;
        std::istringstream fields(line);
        std::string tag, route, cdb;
        fields >> tag >> route >> cdb;
        for (std::size_t i = 0; i < c.turningCommands.size(); ++i)
            if (cdb.rfind(c.turningCommands[i], 0) == 0)
                last[i] = profile.commands;
    }
    // The command itself and the one after it, which reads back or probes what it did.
    for (int index : last) {
        if (index > 0) {
            profile.turning.insert(index);
            profile.turning.insert(index + 1);
        }
    }
    return profile;
}

namespace {

// Every index is cut with KXRA_CUT_STRIDE=1. By default every 80th, starting at an
// offset that differs by operation and kind of cut, so that together the runs cover
// different indexes, plus the turning ones with every kind: about half a minute per operation.
constexpr int kDefaultStride = 80;

int cutStride()
{
    const char* text = std::getenv("KXRA_CUT_STRIDE");
    const int stride = text != nullptr ? std::atoi(text) : 0;
    return stride > 0 ? stride : kDefaultStride;
}

} // namespace

void runCutSweep(const SweepCase& c)
{
    CutFixture fixture(c.createOptions, c.prepare);
    if (::testing::Test::HasFailure())
        return;
    VirtualBusDrive& drive = fixture.drive();
    std::vector<std::string> command = c.command;
    command.insert(command.end(), fixture.extraArgs().begin(), fixture.extraArgs().end());
    fixture.restore();
    const Profile profile = profileOf(fixture, c);
    ASSERT_GT(profile.commands, 0);
    const int stride = cutStride();
    int kind = 0;
    for (Cut cut : { Cut::Unplug, Cut::Drop, Cut::Fail }) {
        std::set<int> indexes = profile.turning;
        const int offset = 1 + (c.seed * 3 + kind++) * 17 % stride;
        for (int index = offset; index <= profile.commands; index += stride)
            indexes.insert(index);
        for (int index : indexes) {
            if (index > profile.commands)
                continue;
            CutRun r;
            r.where = std::string(c.name) + " " + cutOption(cut) + " " + std::to_string(index);
            fixture.restore();
            ASSERT_EQ(drive.vdrive("fault", { cutOption(cut), std::to_string(index) }).exitCode, 0);
            r.run = drive.kxra(command, c.input);
            ASSERT_FALSE(r.run.timedOut) << r.where;
            EXPECT_FALSE(std::filesystem::exists(drive.drive() / "faults"))
                << r.where << ": the cut never came";
            r.unitOpen = userAreaOpen(drive);
            drive.unplug();
            ASSERT_EQ(drive.plug().exitCode, 0) << r.where;
            r.after = readDrivePages(drive);
            ASSERT_TRUE(r.after.valid) << r.where;
            EXPECT_LE(r.after.failureCount(), fixture.before().failureCount())
                << r.where << ": the cut raised the failure count";
            c.judge(fixture, r);
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

void judgePasswordRun(CutFixture& fixture, const CutRun& r, PasswordOperation operation,
    const char* oldPassword, const char* newPassword, const char* hint)
{
    const std::string& told = r.run.err;
    const std::string where = r.where + " (exit " + std::to_string(r.run.exitCode) + ")\n" + told;
    const bool changed = r.after.verifier() != fixture.before().verifier();
    const char* doneText = operation == PasswordOperation::Register ? "The Password has been registered."
                                                                    : "The Password has been changed.";
    const bool saysInForce = contains(told, "new password is in force") || contains(told, "now applies");
    switch (r.run.exitCode) {
    case 0: {
        EXPECT_TRUE(changed) << where << ": exit 0, but page 1 does not name the new password";
        EXPECT_TRUE(contains(told, doneText)) << where;
        // Exit 0 only when the unit is open where kxra says.
        const std::string mountPoint = r.run.out.substr(0, r.run.out.find('\n'));
        EXPECT_TRUE(r.unitOpen && !mountPoint.empty() && std::filesystem::is_directory(mountPoint))
            << where << ": exit 0 without an open unit at '" << mountPoint << "'";
        break;
    }
    case 11:
        EXPECT_TRUE(changed) << where << ": exit 11, but page 1 does not name the new password";
        EXPECT_TRUE(contains(told, "the new password is in force")) << where;
        EXPECT_FALSE(r.unitOpen) << where << ": exit 11 with the unit open";
        break;
    case 12:
        EXPECT_TRUE(contains(told, "not known")) << where;
        break;
    default:
        EXPECT_FALSE(changed) << where << ": told as failed, but the drive takes the new password";
        EXPECT_FALSE(saysInForce || contains(told, doneText)) << where << ": a failure told as a change";
        break;
    }

    VirtualBusDrive& drive = fixture.drive();
    ProgramResult opened;
    if (!changed && operation == PasswordOperation::Register) {
        opened = drive.kxra({ "--password-stdin", "register" }, lines({ newPassword, newPassword, hint }));
    } else if (!changed && r.after.firstUseState() == 1) {
        opened
            = drive.kxra({ "--password-stdin", "unlock" }, lines({ oldPassword, newPassword, newPassword }));
    } else {
        // The new password; the previous one when the drive asks to finish a cut change.
        opened = drive.kxra(
            { "--password-stdin", "unlock" }, lines({ changed ? newPassword : oldPassword, oldPassword }));
    }
    EXPECT_EQ(opened.exitCode, 0) << where << "\nthen:\n" << opened.err;
}

} // namespace kxra::test
