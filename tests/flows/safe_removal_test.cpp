// "Remove safely" when the system refuses the eject (a program still holds a file on
// the drive): the tool tries five times, 3 s apart, closes the antivirus console before
// every try (it holds the management unit open), and tells which way it ended.

#include "flow_harness.h"

#include "app/models.h"
#include "flows/control_ids.h"
#include "flows/monitor/safe_removal.h"
#include "platform/fake/fake_process_control.h"
#include "strings/message_ids.h"

#include <gtest/gtest.h>

namespace kxra::test {
namespace {

// The drive's bus with a system that refuses the first `refusals` ejects; it notes at
// every try whether the antivirus console was still running.
class RefusingEjectBus : public platform::DeviceBus {
public:
    RefusingEjectBus(platform::DeviceBus& bus, platform::FakeProcessControl& processes, int refusals)
        : m_bus(bus)
        , m_processes(processes)
        , m_refusals(refusals)
    {
    }

    std::vector<platform::UsbDeviceEntry> usbDevices() override { return m_bus.usbDevices(); }
    std::vector<platform::BlockUnitEntry> blockUnits() override { return m_bus.blockUnits(); }
    std::vector<platform::HidNodeEntry> hidNodes() override { return m_bus.hidNodes(); }
    platform::ScsiOutcome scsiCommand(const std::string& unitNode, std::span<const std::uint8_t> cdb,
        platform::DataDirection direction, std::span<std::uint8_t> data, unsigned timeoutMs) override
    {
        return m_bus.scsiCommand(unitNode, cdb, direction, data, timeoutMs);
    }
    int usbGetDescriptor(const std::string& usbDevNode, std::uint8_t type, std::uint8_t index,
        std::uint16_t language, std::span<std::uint8_t> out, unsigned timeoutMs) override
    {
        return m_bus.usbGetDescriptor(usbDevNode, type, index, language, out, timeoutMs);
    }
    std::unique_ptr<platform::HidPort> openHid(const std::string& hidNode, int* error) override
    {
        return m_bus.openHid(hidNode, error);
    }
    std::unique_ptr<ExclusiveUnit> openUnitExclusive(const std::string& unitNode, int* error) override
    {
        return m_bus.openUnitExclusive(unitNode, error);
    }
    std::unique_ptr<platform::DeviceEventSource> watch() override { return m_bus.watch(); }
    std::optional<StorageNumber> storageNumber(const std::string& path) override
    {
        return m_bus.storageNumber(path);
    }

    int powerOffDrive(const std::string& usbDevicePath) override
    {
        consoleRunningAtTry.push_back(m_processes.findByName("TmSync.exe").has_value());
        if (static_cast<int>(consoleRunningAtTry.size()) <= m_refusals) {
            m_processes.addRunning("TmSync.exe"); // its service starts it again
            return -EBUSY;
        }
        return m_bus.powerOffDrive(usbDevicePath);
    }

    std::vector<bool> consoleRunningAtTry;

private:
    platform::DeviceBus& m_bus;
    platform::FakeProcessControl& m_processes;
    int m_refusals;
};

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
        RefusingEjectBus bus(h.drive.bus(), services.processes, c.refusals);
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
        EXPECT_EQ(
            bus.consoleRunningAtTry, std::vector<bool>(static_cast<std::size_t>(c.expectedTries), false));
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
