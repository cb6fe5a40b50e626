// Every multi-command operation of kxra cut at a command index by an unplug, a lost
// reply or a failed command (cut_sweep.h): afterwards what kxra told (exit code and
// message) is what the drive takes, plugged in again.

#include "programs/cut_sweep.h"

#include <gtest/gtest.h>

namespace kxra::test {
namespace {

constexpr const char* kOld = "Init#2024";
constexpr const char* kNew = "New#Pass1";
// A first registration always asks for a hint.
constexpr const char* kHint = "cut hint";

// Locked by wrong passwords, with the UserID-code drawn: the Pin-code goes on the
// command line of the operation.
std::vector<std::string> lockWithPin(CutFixture& fixture)
{
    VirtualBusDrive& drive = fixture.drive();
    for (int i = 0; i < 2; ++i)
        drive.kxra({ "--password-stdin", "unlock" }, "Wrong#000\n");
    const ProgramResult userId = drive.kxra({ "pin-unlock", "--show-user-id" });
    EXPECT_EQ(userId.exitCode, 0) << userId.err;
    const ProgramResult pin
        = drive.vdrive("pin-code", { "--user-id", userId.out.substr(0, userId.out.find('\n')) });
    EXPECT_EQ(pin.exitCode, 0) << pin.err;
    return { "--pin", pin.out.substr(0, pin.out.find('\n')) };
}

// Exit 0: the lock is lifted; 12: not known (and said so); anything else: still locked,
// and the same Pin-code lifts it.
void judgePinUnlock(CutFixture& fixture, const CutRun& r)
{
    const std::string where = r.where + " (exit " + std::to_string(r.run.exitCode) + ")\n" + r.run.err;
    const bool locked = r.after.failureLimit() != 0 && r.after.failureCount() > r.after.failureLimit();
    if (r.run.exitCode == 0) {
        EXPECT_FALSE(locked) << where << ": exit 0, but the drive is still locked";
        EXPECT_TRUE(contains(r.run.err, "Password failure count is reset.")) << where;
    } else if (r.run.exitCode == 12) {
        EXPECT_TRUE(contains(r.run.err, "not known")) << where;
    } else {
        EXPECT_TRUE(locked) << where << ": told as failed, but the lock is lifted";
        EXPECT_FALSE(contains(r.run.err, "Password failure count is reset.")) << where;
    }
    if (locked) {
        std::vector<std::string> again = { "pin-unlock" };
        again.insert(again.end(), fixture.extraArgs().begin(), fixture.extraArgs().end());
        const ProgramResult lifted = fixture.drive().kxra(again);
        EXPECT_EQ(lifted.exitCode, 0) << where << "\nthen:\n" << lifted.err;
    }
    const ProgramResult opened = fixture.drive().kxra({ "--password-stdin", "unlock" }, lines({ kOld }));
    EXPECT_EQ(opened.exitCode, 0) << where << "\nthen:\n" << opened.err;
}

// Exit 0: the unit is open; anything else: it is not left open, and the password still opens it.
void judgeUnlock(CutFixture& fixture, const CutRun& r)
{
    const std::string where = r.where + " (exit " + std::to_string(r.run.exitCode) + ")\n" + r.run.err;
    if (r.run.exitCode == 0) {
        const std::string mountPoint = r.run.out.substr(0, r.run.out.find('\n'));
        EXPECT_TRUE(r.unitOpen && std::filesystem::is_directory(mountPoint))
            << where << ": exit 0, unit not open";
    } else {
        EXPECT_FALSE(r.unitOpen) << where << ": told as failed, but the unit is open";
    }
    const ProgramResult opened = fixture.drive().kxra({ "--password-stdin", "unlock" }, lines({ kOld }));
    EXPECT_EQ(opened.exitCode, 0) << where << "\nthen:\n" << opened.err;
}

// Exit 0: the drive opens here with nothing typed. Anything else: it does not, and no
// slot of the three is taken by the failed registration (or the message names the way
// to free it).
void judgeAutoLoginRegistration(CutFixture& fixture, const CutRun& r)
{
    const std::string where = r.where + " (exit " + std::to_string(r.run.exitCode) + ")\n" + r.run.err;
    const int slots = autoLoginSlotsInUse(fixture.drive());
    const ProgramResult unlocked = fixture.drive().kxra({ "--password-stdin", "unlock" });
    if (r.run.exitCode == 0) {
        EXPECT_TRUE(contains(r.run.err, "The AutoLogin feature is registered.")) << where;
        EXPECT_EQ(unlocked.exitCode, 0) << where << "\nthen:\n" << unlocked.err;
        EXPECT_TRUE(contains(unlocked.err, "opened by AutoLogin")) << where << "\nthen:\n" << unlocked.err;
    } else {
        EXPECT_FALSE(contains(r.run.err, "The AutoLogin feature is registered.")) << where;
        EXPECT_TRUE(slots == fixture.slotsBefore() || contains(r.run.err, "autologin delete --pc"))
            << where << ": " << slots << " slots in use, " << fixture.slotsBefore() << " before";
        EXPECT_EQ(unlocked.exitCode, 6) << where << ": AutoLogin after a failed registration\n"
                                        << unlocked.err;
    }
    EXPECT_FALSE(contains(unlocked.err, "Password failure count")) << where << "\nthen:\n" << unlocked.err;
}

std::vector<std::string> registerPassword(CutFixture& fixture)
{
    const ProgramResult registered
        = fixture.drive().kxra({ "--password-stdin", "register" }, lines({ kOld, kOld, kHint }));
    EXPECT_EQ(registered.exitCode, 0) << registered.err;
    EXPECT_EQ(fixture.drive().kxra({ "lock" }).exitCode, 0);
    return {};
}

const std::vector<std::string> kSmallUnits = { "--user-sectors", "4096", "--manage-sectors", "2048" };

std::vector<std::string> with(std::vector<std::string> options)
{
    options.insert(options.end(), kSmallUnits.begin(), kSmallUnits.end());
    return options;
}

// The writes of page 1 and page 3 and the change of the area password.
const std::vector<std::string> kPasswordTurns = { "ff620001", "ffa6" };

auto passwordJudge(PasswordOperation operation)
{
    return [operation](CutFixture& fixture, const CutRun& r) {
        judgePasswordRun(fixture, r, operation, kOld, kNew, kHint);
    };
}

class CutOperation : public ::testing::TestWithParam<SweepCase> { };

TEST_P(CutOperation, WhatKxraTellsIsWhatTheDriveTakes)
{
    runCutSweep(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Kxra, CutOperation,
    ::testing::Values(
        SweepCase { "register", with({ "--fail-limit", "3" }), { "--password-stdin", "register" },
            lines({ kNew, kNew, kHint }), 0, {}, kPasswordTurns, passwordJudge(PasswordOperation::Register) },
        SweepCase { "first_use_change", with({ "--initial-password", kOld, "--first-use", "change" }),
            { "--password-stdin", "unlock" }, lines({ kOld, kNew, kNew }), 1, {}, kPasswordTurns,
            passwordJudge(PasswordOperation::FirstUseChange) },
        SweepCase { "change_password", with({ "--initial-password", kOld, "--first-use", "normal" }),
            { "--password-stdin", "change-password" }, lines({ kOld, kNew, kNew }), 2, {}, kPasswordTurns,
            passwordJudge(PasswordOperation::Change) },
        SweepCase { "unlock",
            with({ "--initial-password", kOld, "--first-use", "normal", "--fail-limit", "3" }),
            { "--password-stdin", "unlock" }, lines({ kOld }), 3, {}, { "ffa4", "ff620003" }, judgeUnlock },
        SweepCase { "pin_unlock",
            with({ "--initial-password", kOld, "--first-use", "normal", "--fail-limit", "1", "--pin-base",
                "4660" }),
            { "pin-unlock" }, "", 4, lockWithPin, { "ff620003" }, judgePinUnlock },
        SweepCase { "autologin_register", with({ "--no-admin-key" }),
            { "--password-stdin", "autologin", "register", "--id-name", "CUTDRIVE" }, lines({ kOld }), 5,
            registerPassword, { "ff62000c", "ff62000d" }, judgeAutoLoginRegistration }),
    [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kxra::test
