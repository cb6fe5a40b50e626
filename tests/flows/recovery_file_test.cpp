// The Password-Recovery file against a virtual drive: the administrator's side
// (vdrive::readRecoveryFile) reads the password, the UserID-code, the ID-Name and the
// log back from what the tool wrote.

#include "drive/hap_pages.h"
#include "drive/operation_log.h"
#include "drive/sdm_pages.h"
#include "flows/pin_unlock/pin_unlock_flow.h"
#include "flows/pin_unlock/recovery_file.h"
#include "strings/language.h"
#include "strings/message_ids.h"
#include "support_drive/scripted_ui.h"
#include "support_drive/virtual_drive_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace kxra::flows {
namespace {

using drive::ConfigPage;

vdrive::CreateOptions recoveryOptions(bool recordInPage13, bool adminKey = true)
{
    vdrive::CreateOptions options;
    options.initialPassword = "Lost-Pass42";
    options.firstUseChange = false;
    options.pinBase = 0x1234;
    options.recoveryAllowed = true;
    options.idName = "BOB-DRIVE";
    options.recordInPage13 = recordInPage13;
    options.adminKey = adminKey;
    return options;
}

struct Drive {
    explicit Drive(vdrive::CreateOptions options)
        : fixture(std::move(options))
    {
        strings::setLanguageOverride(strings::Language::English);
        auto& state = fixture.state();
        state.Device = fixture.manageUnit();
        const ConfigPage page2 = load(drive::page::AdminKey);
        const drive::ReadView<drive::HAP2> hap2(page2);
        state.AdmittedIdentity = hap2->identity();
        state.IdName = hap2->idNameBytes();
    }
    ~Drive() { strings::setLanguageOverride(std::nullopt); }
    ConfigPage load(int number)
    {
        ConfigPage page {};
        EXPECT_EQ(drive::SDM_LoadPage(fixture.context(), fixture.manageUnit(), number, &page), 0);
        return page;
    }
    FlowContext flowContext(test::ScriptedUi& ui)
    {
        return FlowContext { fixture.context(), fixture.state(), ui, fixture.platform() };
    }
    test::VirtualDriveFixture fixture;
};

std::vector<std::uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

TEST(RecoveryFile, TheAdministratorReadsThePasswordBack)
{
    for (bool inPage13 : { false, true }) {
        SCOPED_TRACE(inPage13 ? "record in page 13" : "record in page 2");
        Drive d(recoveryOptions(inPage13));
        // A log record and a pending UserID-code, so both travel in the file.
        ASSERT_EQ(drive::WriteOperationLog(d.fixture.context(), d.fixture.manageUnit(), 5, {}, "HOST-A"), 1);
        test::ScriptedUi ui;
        auto context = d.flowContext(ui);
        PinUnlockFlow pin(context);
        pin.start();

        RecoveryFileBytes bytes {};
        ASSERT_EQ(buildRecoveryFile(d.fixture.context(), d.fixture.manageUnit(), bytes), RecoveryOk);
        const std::vector<std::uint8_t> file(bytes.begin(), bytes.end());
        EXPECT_TRUE(std::all_of(file.begin() + 2692, file.begin() + 3000, [](auto b) { return b == 0; }));
        EXPECT_EQ(std::string(file.begin() + 3064, file.end()), std::string("KESTREL\0", 8));

        std::string error;
        const auto key = vdrive::readAdminKey(d.fixture.paths(), &error);
        ASSERT_TRUE(key) << error;
        const auto recovered = vdrive::readRecoveryFile(file, *key, &error);
        ASSERT_TRUE(recovered) << error;
        EXPECT_EQ(recovered->password, "Lost-Pass42");
        EXPECT_EQ(recovered->userId, pin.userIdCode());
        EXPECT_EQ(recovered->idName, "BOB-DRIVE");
        // The log pages come back as the drive holds them, except the salted spare bytes.
        for (int number = drive::page::LogFirst; number <= drive::page::LogLast; ++number) {
            ConfigPage expected = d.load(number);
            auto actual = recovered->logPages[static_cast<std::size_t>(number - drive::page::LogFirst)];
            for (std::size_t record = 0; record < 21; ++record) {
                expected[record * 24 + 6] = actual[record * 24 + 6] = 0;
                expected[record * 24 + 7] = actual[record * 24 + 7] = 0;
            }
            EXPECT_EQ(actual, expected) << "page " << number;
        }
    }
}

TEST(RecoveryFile, SavedWhereThePersonSaysAndNowhereElse)
{
    Drive d(recoveryOptions(false));
    const auto folder = d.fixture.paths().dir.parent_path();
    const auto target = folder / "bob.pwd";
    {
        test::ScriptedUi ui;
        ui.answerFileName(target.string());
        auto context = d.flowContext(ui);
        EXPECT_TRUE(saveRecoveryFile(context));
        EXPECT_EQ(ui.messageIds(),
            (std::vector<int> { strings::msg::RecoveryFileNotice, strings::msg::RecoveryFileSaved }));
        std::string error;
        const auto key = vdrive::readAdminKey(d.fixture.paths(), &error);
        ASSERT_TRUE(key) << error;
        const auto recovered = vdrive::readRecoveryFile(readFile(target), *key, &error);
        ASSERT_TRUE(recovered) << error;
        EXPECT_EQ(recovered->password, "Lost-Pass42");
    }
    {
        test::ScriptedUi ui;
        ui.answerFileName(std::nullopt);
        auto context = d.flowContext(ui);
        EXPECT_FALSE(saveRecoveryFile(context));
        EXPECT_EQ(ui.messageIds(), std::vector<int> { strings::msg::RecoveryFileNotice });
    }
    {
        test::ScriptedUi ui;
        ui.answerFileName((folder / "no-such-folder" / "x.pwd").string());
        auto context = d.flowContext(ui);
        EXPECT_FALSE(saveRecoveryFile(context));
        EXPECT_EQ(ui.messageTexts().back(), "FILE OPEN Error.");
    }
}

// A command refused at any point while the file is made (the identity check, the
// record, a log page): the file is either saved whole and says so, or not there and an
// error says why. Never a file called saved that the administrator cannot read.
TEST(RecoveryFile, ARefusedCommandAnywhereSavesAWholeFileOrNone)
{
    Drive d(recoveryOptions(false));
    const auto target = d.fixture.paths().dir.parent_path() / "cut.pwd";
    auto save = [&](test::ScriptedUi& ui) {
        ui.answerFileName(target.string());
        auto context = d.flowContext(ui);
        return saveRecoveryFile(context);
    };
    test::ScriptedUi counting;
    const std::uint64_t commands = d.fixture.commandsOf([&] { save(counting); });
    ASSERT_GT(commands, 3u);
    std::string error;
    const auto key = vdrive::readAdminKey(d.fixture.paths(), &error);
    ASSERT_TRUE(key) << error;
    for (std::uint64_t at = 1; at <= commands; ++at) {
        SCOPED_TRACE(::testing::Message() << "refused at " << at);
        std::filesystem::remove(target);
        test::ScriptedUi ui;
        d.fixture.armFault("fail", at);
        const bool saved = save(ui);
        d.fixture.clearFaults();
        const auto ids = ui.messageIds();
        const bool toldSaved
            = std::find(ids.begin(), ids.end(), strings::msg::RecoveryFileSaved) != ids.end();
        EXPECT_EQ(toldSaved, saved);
        if (saved) {
            const auto recovered = vdrive::readRecoveryFile(readFile(target), *key, &error);
            ASSERT_TRUE(recovered) << error;
            EXPECT_EQ(recovered->password, "Lost-Pass42");
        } else {
            EXPECT_FALSE(std::filesystem::exists(target));
            EXPECT_FALSE(ui.messages().empty());
        }
    }
}

#ifndef _WIN32
// The disk takes only part of the file (a full disk, a quota): no cut file stays under
// the chosen name, and the box says the save failed. (A file-size limit is POSIX's.)
TEST(RecoveryFile, AShortWriteLeavesNoFileAndSaysSo)
{
    Drive d(recoveryOptions(false));
    const auto target = d.fixture.paths().dir.parent_path() / "short.pwd";
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit {};
            limit.rlim_cur = limit.rlim_max = 1024; // a third of the file
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                std::_Exit(99);
            test::ScriptedUi ui;
            ui.answerFileName(target.string());
            auto context = d.flowContext(ui);
            const bool saved = saveRecoveryFile(context);
            const bool told = !ui.messageTexts().empty() && ui.messageTexts().back() == "FILE SAVE Error";
            std::_Exit(!saved && told && !std::filesystem::exists(target) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

#endif

TEST(RecoveryFile, NoAdministratorKeyWritesNoFile)
{
    Drive d(recoveryOptions(false, false));
    const auto target = d.fixture.paths().dir.parent_path() / "none.pwd";
    test::ScriptedUi ui;
    auto context = d.flowContext(ui);
    EXPECT_FALSE(saveRecoveryFile(context));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "SYSTEM-ERROR: EXP_MOD_REV");
    EXPECT_EQ(ui.messages()[0].caption, "Error");
    EXPECT_FALSE(std::filesystem::exists(target));
}

} // namespace
} // namespace kxra::flows
