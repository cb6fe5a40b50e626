// AutoLogin through the built kxra where its two halves come apart: a PC whose half
// cannot be stored takes the drive's half back, a renamed PC and a stale slot are told
// and cost no counted failure, and one delete frees every slot of a PC.

#include "programs/drive_pages.h"
#include "programs/namespace_run.h"
#include "programs/virtual_bus_drive.h"

#include <gtest/gtest.h>

namespace kxra::test {
namespace {

constexpr const char* kPassword = "Pw0Alpha!\n";

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class KxraAutoLoginTruth : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const auto reason = namespacesUnavailable())
            GTEST_SKIP() << *reason;
        ASSERT_EQ(drive.plug().exitCode, 0);
        ASSERT_EQ(
            drive.kxra({ "--password-stdin", "register" }, std::string(kPassword) + kPassword + "hint\n")
                .exitCode,
            0);
        ASSERT_EQ(drive.kxra({ "lock" }).exitCode, 0);
    }

    // kxra on a computer of that name.
    ProgramResult onPc(const std::string& name, const std::vector<std::string>& args,
        const std::string& input = {}, const std::string& moreSetup = "true")
    {
        return kxraInNamespace(drive, "hostname " + name + " && " + moreSetup, args, input);
    }

    ProgramResult registerOn(const std::string& name, const std::string& moreSetup = "true")
    {
        return onPc(name, { "--password-stdin", "autologin", "register", "--id-name", "MYDRIVE" }, kPassword,
            moreSetup);
    }

    std::string readOnlySettings() const
    {
        const std::string folder = shellQuoted(drive.settingsFile().parent_path().string());
        return "mkdir -p " + folder + " && mount --bind " + folder + " " + folder
            + " && mount -o remount,bind,ro " + folder;
    }

    VirtualBusDrive drive { { "--no-admin-key", "--fail-limit", "3" } };
};

TEST_F(KxraAutoLoginTruth, ASettingsFolderThatCannotBeWrittenLeavesNoSlotTaken)
{
    const ProgramResult refused = registerOn("pc-one", readOnlySettings());
    EXPECT_NE(refused.exitCode, 0) << refused.err;
    EXPECT_TRUE(has(refused.err, "settings file cannot be written")) << refused.err;
    EXPECT_FALSE(has(refused.err, "The AutoLogin feature is registered.")) << refused.err;
    EXPECT_EQ(autoLoginSlotsInUse(drive), 0) << "the drive's half was taken back";

    // All three slots stay for PCs that can keep their half.
    for (const char* pc : { "pc-a", "pc-b", "pc-c" }) {
        const ProgramResult registered = registerOn(pc);
        EXPECT_EQ(registered.exitCode, 0) << pc << "\n" << registered.err;
    }
    EXPECT_EQ(autoLoginSlotsInUse(drive), 3);
}

TEST_F(KxraAutoLoginTruth, ARenamedPcIsToldWhyAndCountsNoFailure)
{
    ASSERT_EQ(registerOn("old-name").exitCode, 0);
    const ProgramResult same = onPc("old-name", { "--password-stdin", "unlock" });
    ASSERT_EQ(same.exitCode, 0) << same.err;
    ASSERT_EQ(drive.kxra({ "lock" }).exitCode, 0);

    const ProgramResult renamed = onPc("new-name", { "--password-stdin", "unlock" });
    EXPECT_EQ(renamed.exitCode, 6) << "the password is asked for: " << renamed.err;
    EXPECT_TRUE(has(renamed.err, "registered under the computer name old-name and is now named new-name"))
        << renamed.err;
    EXPECT_FALSE(has(renamed.err, "Password failure count")) << renamed.err;
    EXPECT_EQ(readDrivePages(drive).failureCount(), 0);
}

TEST_F(KxraAutoLoginTruth, AStaleSlotIsNeverSentAndCountsNoFailure)
{
    ASSERT_EQ(registerOn("pc-one").exitCode, 0);
    // The slot as it was before a change gave it the new password (a change cut before
    // it reached the slots, or made by a tool that left them).
    const std::string slotWithOldPassword = readPageHex(drive, 12);
    const ProgramResult changed = drive.kxra({ "--password-stdin", "change-password" },
        std::string(kPassword) + "Pw1Beta!!\nPw1Beta!!\nnew hint\n");
    ASSERT_EQ(changed.exitCode, 0) << changed.err;
    ASSERT_EQ(drive.kxra({ "lock" }).exitCode, 0);
    ASSERT_TRUE(patchDrivePage(drive, 12, 0, slotWithOldPassword));

    const ProgramResult stale = onPc("pc-one", { "--password-stdin", "unlock" });
    EXPECT_EQ(stale.exitCode, 6) << stale.err;
    EXPECT_TRUE(has(stale.err, "no longer the drive's password")) << stale.err;
    EXPECT_FALSE(has(stale.err, "The Password is wrong")) << stale.err;
    EXPECT_EQ(readDrivePages(drive).failureCount(), 0) << "nothing was counted";
}

TEST_F(KxraAutoLoginTruth, OneDeleteFreesEverySlotOfAPc)
{
    ASSERT_EQ(registerOn("pc-one").exitCode, 0);
    // This PC's half lost (a reset home): the drive keeps a slot nobody can use, and a
    // second registration takes another one.
    std::filesystem::remove(drive.settingsFile());
    ASSERT_EQ(registerOn("pc-one").exitCode, 0);
    ASSERT_EQ(autoLoginSlotsInUse(drive), 2);

    const ProgramResult deleted = drive.kxra({ "--yes", "autologin", "delete", "--pc", "pc-one" });
    ASSERT_EQ(deleted.exitCode, 0) << deleted.err;
    EXPECT_EQ(autoLoginSlotsInUse(drive), 0);
    EXPECT_TRUE(has(drive.kxra({ "autologin", "list" }).out, "ID name: (none chosen)"));
}

} // namespace
} // namespace kxra::test
