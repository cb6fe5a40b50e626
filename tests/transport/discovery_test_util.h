#pragma once

// Helpers of the discovery tests: a bus that lists a recorded sysfs tree while its
// units answer as scripted drives.

#include "platform/linux/linux_device_bus.h"
#include "transport/byte_order.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace kxra::test {

// How one unit of a scripted drive answers.
struct ScriptedUnit {
    std::string serial; // "" = no serial string (info block byte 16 = 0)
    std::uint8_t lun = 0;
    std::uint8_t bound = 1; // highest unit index (byte 204)
    std::uint16_t controller = 0x3022;
    std::array<std::uint8_t, 3> modelBytes { 1, 2, 3 }; // bytes 148, 149, 155
    bool secure = true; // inquiry shows "REZE1234"
    bool signature = true; // "PhIsOn"
    int infoReadsBeforeLeaving = -1; // the unit leaves after this many info reads
    int infoReads = 0;
};

inline std::array<std::uint8_t, 528> scriptedInfoBlock(const ScriptedUnit& u)
{
    std::array<std::uint8_t, 528> b {};
    if (!u.serial.empty()) {
        b[16] = 1;
        b[96] = static_cast<std::uint8_t>(2 + 2 * u.serial.size());
        b[97] = 3;
        for (std::size_t i = 0; i < u.serial.size() && i < 40; ++i)
            b[98 + 2 * i] = static_cast<std::uint8_t>(u.serial[i]);
    }
    b[148] = u.modelBytes[0];
    b[149] = u.modelBytes[1];
    b[155] = u.modelBytes[2];
    if (u.signature)
        std::memcpy(b.data() + 196, "PhIsOn", 6);
    b[204] = u.bound;
    b[382] = static_cast<std::uint8_t>(u.controller & 0xFF);
    b[383] = static_cast<std::uint8_t>(u.controller >> 8);
    b[385] = u.lun;
    return b;
}

// Lists a recorded tree; its units answer INQUIRY and the info block as scripted;
// every other node is absent. USB control requests answer `usbError`.
class TreeBus : public platform::DeviceBus {
public:
    explicit TreeBus(const std::string& root, std::string udisksBus = {})
        : m_tree(root, root + "/mountinfo", std::move(udisksBus))
    {
    }
    platform::LinuxDeviceBus& tree() { return m_tree; }

    std::map<std::string, ScriptedUnit> units;
    int usbError = -ENODEV;
    std::vector<std::string> scsiNodes; // every node a SCSI command went to
    std::vector<std::string> descriptorNodes;

    std::vector<platform::UsbDeviceEntry> usbDevices() override { return m_tree.usbDevices(); }
    std::vector<platform::BlockUnitEntry> blockUnits() override { return m_tree.blockUnits(); }
    std::vector<platform::HidNodeEntry> hidNodes() override { return m_tree.hidNodes(); }
    platform::ScsiOutcome scsiCommand(const std::string& node, std::span<const std::uint8_t> cdb,
        platform::DataDirection, std::span<std::uint8_t> data, unsigned) override
    {
        scsiNodes.push_back(node);
        platform::ScsiOutcome o;
        auto it = units.find(node);
        if (it == units.end() || cdb.empty()) {
            o.openError = ENOENT;
            return o;
        }
        ScriptedUnit& u = it->second;
        if (cdb[0] == 0x12) {
            std::array<std::uint8_t, 44> q {};
            std::memcpy(q.data() + 8, "Kestrel ", 8);
            if (u.secure)
                std::memcpy(q.data() + 36, "REZE1234", 8);
            std::copy_n(q.begin(), std::min(q.size(), data.size()), data.begin());
            return o;
        }
        if (cdb[0] == 0x06 && cdb.size() > 1 && cdb[1] == 0x05) {
            if (u.infoReadsBeforeLeaving >= 0 && u.infoReads++ >= u.infoReadsBeforeLeaving) {
                o.openError = ENODEV;
                return o;
            }
            const auto b = scriptedInfoBlock(u);
            std::copy_n(b.begin(), std::min(b.size(), data.size()), data.begin());
            return o;
        }
        o.status = 2; // CHECK CONDITION for anything else
        return o;
    }
    int usbGetDescriptor(const std::string& node, std::uint8_t, std::uint8_t, std::uint16_t,
        std::span<std::uint8_t>, unsigned) override
    {
        descriptorNodes.push_back(node);
        return usbError;
    }
    std::unique_ptr<platform::HidPort> openHid(const std::string&, int* error) override
    {
        if (error)
            *error = -ENOENT;
        return nullptr;
    }
    std::unique_ptr<ExclusiveUnit> openUnitExclusive(const std::string&, int* error) override
    {
        if (error)
            *error = -ENOENT;
        return nullptr;
    }
    std::unique_ptr<platform::DeviceEventSource> watch() override { return nullptr; }
    int powerOffDrive(const std::string& usbDevicePath) override
    {
        return m_tree.powerOffDrive(usbDevicePath);
    }

private:
    platform::LinuxDeviceBus m_tree;
};

inline std::string discoveryFixture(const std::string& name)
{
    return std::string(KXRA_SOURCE_DIR) + "/tests/transport/fixtures/discovery_" + name;
}

} // namespace kxra::test
