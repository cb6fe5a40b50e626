// "Remove safely" when the system refuses the eject (a program still holds a file on
// the drive): the tool tries five times, 3 s apart, closes the antivirus console before
// every try (it holds the management unit open), and tells which way it ended.

#include "flow_harness.h"

#include "app/models.h"
#include "flows/control_ids.h"
#include "flows/monitor/safe_removal.h"
#include "strings/message_ids.h"
#include "support_drive/spy_bus.h"

#include <gtest/gtest.h>

namespace kxra::test {
namespace {

TEST(SafeRemoval, TriesFiveTimesThreeSecondsApartAndSaysWhichWayItEnded)
{
    struct Case {
        const char* name;
        int refusals;
        int expectedTries;
        int expectedMessage;
        flows::SafeRemovalOutcome expectedOutcome;
    };
    const Case cases[] = {
        { "accepted at once", 0, 1, strings::msg::SafelyRemoved, flows::SafeRemovalOutcome::Removed },
        { "accepted at the last try", 4, 5, strings::msg::SafelyRemoved, flows::SafeRemovalOutcome::Removed },
        { "refused five times", 5, 5, strings::msg::RemovalFailed, flows::SafeRemovalOutcome::Failed },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vdrive::CreateOptions options;
        options.initialPassword = "Right-pw1";
        options.firstUseChange = false;
        FlowHarness h(options);
        ASSERT_EQ(h.admit().layout, flows::Layout::Unlock);
        auto& services = h.drive.services();
        // The system refuses the first ejects; each try notes whether the console still ran.
        SpyBus bus(h.drive.bus());
        std::vector<bool> consoleRunningAtTry;
        bus.powerOff = [&](const std::string& path, platform::DeviceBus& inner) {
            consoleRunningAtTry.push_back(services.processes.findByName("TmSync.exe").has_value());
            if (static_cast<int>(consoleRunningAtTry.size()) <= c.refusals) {
                services.processes.addRunning("TmSync.exe"); // its service starts it again
                return -EBUSY;
            }
            return inner.powerOffDrive(path);
        };
        transport::UsbIdentity identity(bus);
        ASSERT_EQ(identity.LoadSetupApi(), 0);
        ASSERT_GT(identity.GetUsbDriveIdentity(
                      h.state.UsbDrive, app::KestrelVendorId, app::ModelTable[0].storagePid, 0),
            0);
        // The console ends when its window is asked to close.
        services.windows.onClose([&services](const auto&) {
            if (auto console = services.processes.findByName("TmSync.exe"))
                services.processes.end(*console);
        });
        services.processes.addRunning("TmSync.exe");
        services.windows.add("Trend Micro USB Security for Biz");
        const std::uint64_t before = services.clock.nowMs();
        h.ui.setControlText(flows::control::RemoveSafely, "Remove safely");

        const auto outcome = flows::OnSafeRemoval(h.ctx, h.ops, identity, {});

        EXPECT_EQ(outcome, c.expectedOutcome);
        EXPECT_EQ(consoleRunningAtTry, std::vector<bool>(static_cast<std::size_t>(c.expectedTries), false));
        // Each try: the console's five close rounds of 100 ms; between tries 3 s.
        const auto tries = static_cast<std::uint64_t>(c.expectedTries);
        EXPECT_EQ(services.clock.nowMs() - before, 500 * tries + 3000 * (tries - 1));
        EXPECT_EQ(h.ui.messageIds(), std::vector<int> { c.expectedMessage });
        EXPECT_EQ(h.ui.controlText(flows::control::RemoveSafely), "Remove safely"); // the caption is back
        EXPECT_EQ(
            h.drive.bus().usbDevices().empty(), c.expectedOutcome == flows::SafeRemovalOutcome::Removed);
    }
}

} // namespace
} // namespace kxra::test
