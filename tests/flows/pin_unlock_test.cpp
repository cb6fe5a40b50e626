// The pin-code unlock against a virtual drive: the Pin-code the drive's provisioning
// computes for the UserID-code unlocks; wrong ones are counted on the drive across
// openings, and the fifth throws the UserID-code away.

#include "drive/hap_pages.h"
#include "drive/sdm_pages.h"
#include "flows/pin_unlock/pin_unlock_flow.h"
#include "strings/language.h"
#include "strings/message_ids.h"
#include "support_drive/scripted_ui.h"
#include "support_drive/virtual_drive_fixture.h"
#include "vdrive/vdrive_cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace kxra::flows {
namespace {

using drive::ConfigPage;
using drive::HAP3;

constexpr std::uint32_t kPinBase = 0x2468ACE1;

vdrive::CreateOptions lockedDriveOptions(std::uint32_t pinBase = kPinBase)
{
    vdrive::CreateOptions options;
    options.initialPassword = "Secret12";
    options.firstUseChange = false;
    options.failLimit = 3;
    options.pinBase = pinBase;
    options.recoveryAllowed = true;
    options.idName = "ALICE-DRIVE";
    return options;
}

class PinUnlockTest : public ::testing::Test {
protected:
    struct HAP3Values {
        std::uint8_t failureCount;
        std::uint32_t userId;
        std::uint8_t pinFailures;
    };

    explicit PinUnlockTest(vdrive::CreateOptions options = lockedDriveOptions())
        : m_drive(std::move(options))
    {
        strings::setLanguageOverride(strings::Language::English);
        auto& state = m_drive.state();
        state.Device = m_drive.manageUnit();
        const ConfigPage page2 = load(drive::page::AdminKey);
        const drive::ReadView<drive::HAP2> hap2(page2);
        state.AdmittedIdentity = hap2->identity();
        state.IdName = hap2->idNameBytes();
        // Locked: three wrong passwords allowed, four typed.
        ConfigPage page3 = load(drive::page::State);
        HAP3(page3).setFailureCount(4);
        save(drive::page::State, page3);
    }
    ~PinUnlockTest() override { strings::setLanguageOverride(std::nullopt); }

    ConfigPage load(int number)
    {
        ConfigPage page {};
        EXPECT_EQ(drive::SDM_LoadPage(m_drive.context(), m_drive.manageUnit(), number, &page), 0);
        return page;
    }
    void save(int number, const ConfigPage& page)
    {
        ASSERT_EQ(drive::SDM_SavePage(m_drive.context(), m_drive.manageUnit(), number, &page), 0);
    }
    HAP3Values page3()
    {
        ConfigPage page = load(drive::page::State);
        HAP3 view(page);
        return { view.failureCount(), view.pendingUserIdCode(), view.pinFailureCount() };
    }
    // The Pin-code the administrator would give for a UserID-code.
    std::string adminPin(std::uint32_t userId)
    {
        std::ostringstream out, err;
        EXPECT_EQ(
            vdrive::runVdriveCli(
                { "pin-code", m_drive.paths().dir.string(), "--user-id", std::to_string(userId) }, out, err),
            0)
            << err.str();
        std::string pin = out.str();
        while (!pin.empty() && pin.back() == '\n')
            pin.pop_back();
        return pin;
    }
    // One opening of the dialog with one Pin-code typed and OK pressed.
    std::optional<int> tryPin(test::ScriptedUi& ui, const std::string& pin, std::uint32_t* userId = nullptr)
    {
        FlowContext context { m_drive.context(), m_drive.state(), ui, m_drive.platform() };
        PinUnlockFlow flow(context);
        flow.start();
        if (userId)
            *userId = flow.userIdCode();
        ui.type(pin_control::PinCode, pin);
        flow.onPinEdited();
        flow.onOk();
        return flow.result();
    }

    test::VirtualDriveFixture m_drive;
};

TEST_F(PinUnlockTest, StartIssuesAUserIdCodeAndKeepsItAcrossOpenings)
{
    test::ScriptedUi ui;
    FlowContext context { m_drive.context(), m_drive.state(), ui, m_drive.platform() };
    PinUnlockFlow first(context);
    first.start();
    ASSERT_FALSE(first.result());
    const std::uint32_t code = first.userIdCode();
    EXPECT_NE(code, 0u);
    EXPECT_LE(code, 99989998u);
    EXPECT_EQ(page3().userId, code);
    EXPECT_EQ(ui.control(pin_control::UserIdCode).text, std::to_string(code));
    EXPECT_EQ(ui.control(pin_control::Title).text, "Pin-code unlock  ID-Name: ALICE-DRIVE");
    EXPECT_FALSE(ui.control(pin_control::Ok).enabled);
    EXPECT_TRUE(ui.control(pin_control::RecoverPassword).visible);
    EXPECT_EQ(ui.focus(), pin_control::PinCode);

    PinUnlockFlow second(context);
    second.start();
    EXPECT_EQ(second.userIdCode(), code);
}

TEST_F(PinUnlockTest, ThePinFromTheAdministratorResetsTheFailureCount)
{
    test::ScriptedUi probe;
    FlowContext context { m_drive.context(), m_drive.state(), probe, m_drive.platform() };
    PinUnlockFlow opening(context);
    opening.start();
    const std::string pin = adminPin(opening.userIdCode());

    // One wrong Pin-code first: the count goes back to 0 with the success as well.
    test::ScriptedUi ui;
    EXPECT_FALSE(tryPin(ui, "1"));
    EXPECT_EQ(page3().pinFailures, 1);
    EXPECT_EQ(tryPin(ui, pin), PinUnlockFlow::ResultOk);
    EXPECT_EQ(ui.messageIds().back(), strings::msg::FailureCountReset);
    const auto values = page3();
    EXPECT_EQ(values.failureCount, 0);
    EXPECT_EQ(values.userId, 0u);
    EXPECT_EQ(values.pinFailures, 0);

    // The unlock is in the operation log (event 7) under this computer's name.
    bool logged = false;
    for (int number = drive::page::LogFirst; number <= drive::page::LogLast; ++number) {
        ConfigPage page = load(number);
        drive::OperationLogPage view(page);
        for (std::size_t i = 0; i < drive::kLogRecordsPerPage; ++i)
            logged = logged || (view.record(i).inUse == 1 && view.record(i).eventCode == 7);
    }
    EXPECT_TRUE(logged);

    // The next opening issues a new code.
    std::uint32_t next = 0;
    test::ScriptedUi later;
    tryPin(later, "1", &next);
    EXPECT_NE(next, 0u);
}

TEST_F(PinUnlockTest, FiveWrongPinsAcrossOpeningsThrowTheUserIdCodeAway)
{
    std::uint32_t code = 0;
    for (int attempt = 1; attempt <= 4; ++attempt) {
        test::ScriptedUi ui;
        std::uint32_t seen = 0;
        EXPECT_FALSE(tryPin(ui, "7", &seen)) << attempt;
        if (attempt == 1)
            code = seen;
        EXPECT_EQ(seen, code) << "the code stays until used up";
        ASSERT_FALSE(ui.messages().empty());
        EXPECT_EQ(ui.messages().back().stringId, strings::msg::PinWrong);
        EXPECT_EQ(ui.messages().back().caption, "Unlock fail: try " + std::to_string(attempt) + " ");
        EXPECT_FALSE(ui.control(pin_control::Ok).enabled);
        EXPECT_EQ(page3().pinFailures, attempt);
    }
    const std::string oldPin = adminPin(code);
    test::ScriptedUi fifth;
    EXPECT_EQ(tryPin(fifth, "7"), PinUnlockFlow::ResultFailed);
    EXPECT_EQ(fifth.messages().back().stringId, strings::msg::PinFailedFiveTimes);
    EXPECT_EQ(fifth.messages().back().caption, "Unlock fail: try 5 ");
    auto values = page3();
    EXPECT_EQ(values.pinFailures, 0);
    EXPECT_EQ(values.userId, 0u);
    EXPECT_EQ(values.failureCount, 4) << "still locked";

    // The administrator's Pin-code for the old code no longer unlocks.
    test::ScriptedUi late;
    std::uint32_t fresh = 0;
    EXPECT_FALSE(tryPin(late, oldPin, &fresh));
    EXPECT_NE(fresh, code);
    EXPECT_EQ(page3().failureCount, 4);
    EXPECT_EQ(page3().pinFailures, 1);
}

TEST_F(PinUnlockTest, MalformedPinCodesAreRefusedWithoutCounting)
{
    for (const std::string text :
        { "", "0", "000", "12a", " 12", "1234567890", "-5", "99999999999999999999" }) {
        test::ScriptedUi ui;
        EXPECT_FALSE(tryPin(ui, text)) << text;
        EXPECT_EQ(ui.messageIds(), std::vector<int> { strings::msg::PinOutOfRange }) << text;
        EXPECT_FALSE(ui.control(pin_control::Ok).enabled) << text;
        EXPECT_EQ(ui.focus(), pin_control::PinCode);
        EXPECT_EQ(page3().pinFailures, 0) << text;
    }
}

TEST_F(PinUnlockTest, AnotherDriveIsRefusedAndLeftAsItWas)
{
    m_drive.state().AdmittedIdentity[0] ^= 0xFF;
    test::ScriptedUi ui;
    EXPECT_FALSE(tryPin(ui, "7"));
    EXPECT_EQ(ui.messageIds().back(), strings::msg::NotTheFirstDrive);
    EXPECT_EQ(page3().pinFailures, 0);
}

TEST_F(PinUnlockTest, AnUnreadablePageThreeEndsTheDialog)
{
    m_drive.unplug();
    test::ScriptedUi ui;
    FlowContext context { m_drive.context(), m_drive.state(), ui, m_drive.platform() };
    PinUnlockFlow flow(context);
    flow.start();
    EXPECT_EQ(flow.result(), PinUnlockFlow::ResultFailed);
    EXPECT_EQ(ui.messageTexts(), std::vector<std::string> { "SYSTEM-ERROR: SDM_LoadPage" });
}

// A command refused or its reply lost at each command of each step: what the dialog
// then says is what page 3 holds, and the drive still unlocks with the administrator's
// Pin-code afterwards.
TEST_F(PinUnlockTest, AFaultAtEveryCommandOfEachStepLeavesPageThreeAsTheDialogSays)
{
    enum class Step { Open, RightCode, WrongCode, FifthWrongCode };
    const ConfigPage locked = load(drive::page::State);
    auto contains = [](const std::vector<int>& ids, int id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    for (const Step step : { Step::Open, Step::RightCode, Step::WrongCode, Step::FifthWrongCode }) {
        // Page 3 as the step starts: locked, and for a typed code one opening before.
        auto prepare = [&] {
            save(drive::page::State, locked);
            if (step == Step::Open)
                return 0u;
            test::ScriptedUi opening;
            std::uint32_t code = 0;
            tryPin(opening, "", &code);
            if (step == Step::FifthWrongCode) {
                ConfigPage page = load(drive::page::State);
                HAP3(page).setPinFailureCount(4);
                save(drive::page::State, page);
            }
            return code;
        };
        struct Outcome {
            std::optional<int> result;
            std::uint32_t shownCode = 0;
            std::vector<int> ids;
        };
        auto act = [&](std::uint32_t code) {
            test::ScriptedUi ui;
            Outcome outcome;
            if (step == Step::Open) {
                FlowContext context { m_drive.context(), m_drive.state(), ui, m_drive.platform() };
                PinUnlockFlow flow(context);
                flow.start();
                outcome.result = flow.result();
                outcome.shownCode = flow.userIdCode();
            } else {
                outcome.result = tryPin(
                    ui, step == Step::RightCode ? adminPin(code) : std::string("7"), &outcome.shownCode);
            }
            outcome.ids = ui.messageIds();
            return outcome;
        };
        const std::uint32_t firstCode = prepare();
        const std::uint64_t commands = m_drive.commandsOf([&] { act(firstCode); });
        ASSERT_GT(commands, 0u);
        for (const char* kind : { "fail", "drop" }) {
            for (std::uint64_t at = 1; at <= commands; ++at) {
                SCOPED_TRACE(::testing::Message()
                    << "step " << static_cast<int>(step) << ", " << kind << " at " << at);
                const std::uint32_t code = prepare();
                m_drive.armFault(kind, at);
                const Outcome outcome = act(code);
                m_drive.clearFaults();
                const auto held = page3();
                switch (step) {
                case Step::Open:
                    if (outcome.result != PinUnlockFlow::ResultFailed && held.userId != outcome.shownCode) {
                        EXPECT_FALSE(outcome.ids.empty())
                            << "a code the drive does not hold is shown with a warning";
                    }
                    break;
                case Step::RightCode:
                    if (outcome.result == PinUnlockFlow::ResultOk) {
                        EXPECT_EQ(held.failureCount, 0) << "told unlocked";
                    }
                    if (contains(outcome.ids, strings::msg::FailureCountReset)) {
                        EXPECT_EQ(held.failureCount, 0);
                    }
                    break;
                case Step::WrongCode:
                    if (contains(outcome.ids, strings::msg::PinWrong)) {
                        EXPECT_EQ(held.pinFailures, 1) << "a wrong code told as counted is counted";
                    }
                    break;
                case Step::FifthWrongCode:
                    if (contains(outcome.ids, strings::msg::PinFailedFiveTimes)) {
                        EXPECT_EQ(held.userId, 0u) << "the code told as thrown away is gone";
                        EXPECT_EQ(held.pinFailures, 0);
                    }
                    break;
                }
                // Whatever happened, the administrator's Pin-code for the code the
                // drive shows next lifts the lock.
                if (held.failureCount != 0) {
                    test::ScriptedUi probe;
                    std::uint32_t next = 0;
                    tryPin(probe, "", &next);
                    test::ScriptedUi again;
                    EXPECT_EQ(tryPin(again, adminPin(next)), PinUnlockFlow::ResultOk);
                }
            }
        }
    }
}

class PinUnlockWithoutPinBaseTest : public PinUnlockTest {
protected:
    PinUnlockWithoutPinBaseTest()
        : PinUnlockTest([] {
            auto options = lockedDriveOptions(0);
            options.recoveryAllowed = false;
            return options;
        }())
    {
    }
};

TEST_F(PinUnlockWithoutPinBaseTest, EveryPinIsRefusedWithoutCounting)
{
    test::ScriptedUi ui;
    EXPECT_FALSE(tryPin(ui, "1234"));
    EXPECT_EQ(ui.messageTexts(), std::vector<std::string> { "SYSTEM-ERROR: Pin-code is zero." });
    EXPECT_EQ(page3().pinFailures, 0);
    EXPECT_FALSE(ui.control(pin_control::RecoverPassword).visible);
}

TEST(PinCodeText, ParsesOneToNineDigits)
{
    EXPECT_EQ(parsePinCode("1"), 1u);
    EXPECT_EQ(parsePinCode("999999999"), 999999999u);
    EXPECT_EQ(parsePinCode("000000042"), 42u);
    EXPECT_FALSE(parsePinCode("1e3"));
}

} // namespace
} // namespace kxra::flows
