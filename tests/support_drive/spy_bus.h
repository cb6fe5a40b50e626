#pragma once

// A device bus in front of the virtual drive's bus that records every SCSI command
// block and may change a reply or the unit list before the library sees them (a drive
// of another layout). SpyWiring puts a command layer and a drive context over it beside
// a fixture's own; SpiedDrive is a fixture with its SpyWiring.

#include "drive/drive_context.h"
#include "support_drive/virtual_drive_fixture.h"
#include "transport/command_layer.h"

#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kxra::test {

class SpyBus : public platform::DeviceBus {
public:
    explicit SpyBus(platform::DeviceBus& inner)
        : m_inner(inner)
    {
    }

    struct Call {
        std::vector<std::uint8_t> cdb;
        std::vector<std::uint8_t> dataOut;
    };
    std::vector<Call> calls;
    // Runs after each answered command with its block and the data received.
    std::function<void(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data)> rewriteReply;
    // Runs on every list of block units before it is handed on.
    std::function<void(std::vector<platform::BlockUnitEntry>& units)> rewriteUnits;
    // Answers the safe removal in place of the system (the drive's bus is handed in to
    // pass it on); unset, a spy cannot remove (-ENOSYS).
    std::function<int(const std::string& usbDevicePath, platform::DeviceBus& inner)> powerOff;

    // Vendor commands (FFh) with this second byte.
    std::size_t count(std::uint8_t opcode) const
    {
        std::size_t n = 0;
        for (const auto& call : calls)
            n += call.cdb.size() > 1 && call.cdb[0] == 0xFF && call.cdb[1] == opcode ? 1 : 0;
        return n;
    }
    // The second bytes of the vendor commands (FFh) carried, in order.
    std::vector<std::uint8_t> vendorOpcodes() const
    {
        std::vector<std::uint8_t> opcodes;
        for (const auto& call : calls)
            if (call.cdb.size() > 1 && call.cdb[0] == 0xFF)
                opcodes.push_back(call.cdb[1]);
        return opcodes;
    }

    std::vector<platform::UsbDeviceEntry> usbDevices() override { return m_inner.usbDevices(); }
    std::vector<platform::BlockUnitEntry> blockUnits() override
    {
        auto units = m_inner.blockUnits();
        if (rewriteUnits)
            rewriteUnits(units);
        return units;
    }
    std::vector<platform::HidNodeEntry> hidNodes() override { return m_inner.hidNodes(); }
    platform::ScsiOutcome scsiCommand(const std::string& unitNode, std::span<const std::uint8_t> cdb,
        platform::DataDirection direction, std::span<std::uint8_t> data, unsigned timeoutMs) override
    {
        Call call { { cdb.begin(), cdb.end() }, {} };
        if (direction == platform::DataDirection::Out)
            call.dataOut.assign(data.begin(), data.end());
        calls.push_back(std::move(call));
        auto outcome = m_inner.scsiCommand(unitNode, cdb, direction, data, timeoutMs);
        if (rewriteReply && outcome.status == 0 && direction == platform::DataDirection::In)
            rewriteReply(cdb, data);
        return outcome;
    }
    int usbGetDescriptor(const std::string& node, std::uint8_t type, std::uint8_t index,
        std::uint16_t language, std::span<std::uint8_t> out, unsigned timeoutMs) override
    {
        return m_inner.usbGetDescriptor(node, type, index, language, out, timeoutMs);
    }
    std::unique_ptr<platform::HidPort> openHid(const std::string& node, int* error) override
    {
        return m_inner.openHid(node, error);
    }
    std::unique_ptr<ExclusiveUnit> openUnitExclusive(const std::string& node, int* error) override
    {
        return m_inner.openUnitExclusive(node, error);
    }
    std::unique_ptr<platform::DeviceEventSource> watch() override { return m_inner.watch(); }
    // Where the format program writes. The other volume operations are not passed on:
    // through a spy they answer -ENOSYS.
    std::optional<FormatTarget> formatTarget(const std::string& node) override
    {
        return m_inner.formatTarget(node);
    }
    bool formatsItsOwnPartitions(const std::string& node) override
    {
        return m_inner.formatsItsOwnPartitions(node);
    }
    int formatPartition(const std::string& node, int fatBits, std::string_view label) override
    {
        return m_inner.formatPartition(node, fatBits, label);
    }
    int powerOffDrive(const std::string& usbDevicePath) override
    {
        return powerOff ? powerOff(usbDevicePath, m_inner) : -ENOSYS;
    }

private:
    platform::DeviceBus& m_inner;
};

// The library wired over a SpyBus in front of a fixture's drive.
struct SpyWiring {
    explicit SpyWiring(VirtualDriveFixture& drive)
        : spy(drive.bus())
        , commands(spy, drive.clock())
        , context { commands, drive.clock(), drive.state() }
    {
    }
    SpyBus spy;
    transport::CommandLayer commands;
    drive::DriveContext context;
};

// Holds the fixture so that it is made before the SpyWiring over it.
struct OwnedDriveFixture {
    explicit OwnedDriveFixture(const vdrive::CreateOptions& options)
        : fixture(options)
    {
    }
    VirtualDriveFixture fixture;
};

// A fixture's drive of its own, seen through a SpyBus.
struct SpiedDrive : OwnedDriveFixture, SpyWiring {
    explicit SpiedDrive(const vdrive::CreateOptions& options = {})
        : OwnedDriveFixture(options)
        , SpyWiring(fixture)
    {
    }
};

} // namespace kxra::test
