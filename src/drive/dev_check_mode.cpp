#include "drive/dev_check_mode.h"

#include "transport/discovery.h"

#include "drive/dev_check_present.h"

#include <array>

namespace kxra::drive {

namespace {

constexpr unsigned kModeBlock = 8;
constexpr std::size_t kModeBlockSize = 512;
constexpr int kWindows2000Class = 3;
constexpr std::uint8_t kCdRomDeviceType = 5;

bool isRemovableUnit(DriveContext& context, const std::string& node)
{
    for (const auto& unit : context.commands.bus().blockUnits()) {
        if (unit.devNode == node)
            return !unit.usbDevicePath.empty();
    }
    return false;
}

bool isCdRomUnit(DriveContext& context, const app::DeviceRef& unit)
{
    transport::InquiryData inquiry;
    if (context.commands.CmdInquiry(unit, inquiry) != 0)
        return false;
    return (inquiry.bytes[0] & 0x1F) == kCdRomDeviceType;
}

// Where the unit's logical-unit number must be `expected`: 0 = yes, 1 = another unit,
// -1 = the query failed.
int lunMatches(DriveContext& context, const app::DeviceRef& unit, std::uint8_t expected)
{
    std::uint8_t lun = 0xFF;
    if (GetLunIndex(context, unit, lun) != 0)
        return -1;
    return lun == expected ? 0 : 1;
}

bool isProtected(const transport::AreaStatus& status)
{
    return status.word(1) != 0;
}

} // namespace

int GetLunIndex(DriveContext& context, const app::DeviceRef& device, std::uint8_t& lun)
{
    return transport::ReadLunIndex(context.commands, device, lun);
}

int DevCheckMode(DriveContext& context, const app::DeviceRef& device, const app::DevPathBlock& lun1Path,
    int selector, bool demandProtected, int& outFlag, bool blLow)
{
    outFlag = 0;
    const bool letterRoute = device.bHid == app::AccessPath::DriveLetter;
    const bool lun1Known = lun1Path[0] != 0;
    switch (selector) {
    case check_mode::OneAreaOpen:
    case check_mode::OneAreaProtected:
    case check_mode::OneAreaOpenAlt:
        if (letterRoute && lun1Known)
            return 2;
        break;
    case check_mode::TwoAreas:
    case check_mode::TwoAreasCdRom:
        break;
    default:
        return 2;
    }

    if (device.bHid == app::AccessPath::Hid && blLow && context.state.OsClass == kWindows2000Class) {
        // A full-speed HID link on that system needs two table reads to settle; their
        // results do not matter (the presence check and the real read follow).
        transport::AreaTable discarded;
        static_cast<void>(context.commands.CmdReadAreaTableDiscarding(device, discarded));
        static_cast<void>(context.commands.CmdReadAreaTableDiscarding(device, discarded));
    }

    if (const int present = DevCheckPresent(context, device); present != SdmOk)
        return present;

    transport::AreaTable table;
    if (context.commands.CmdReadAreaTable(device, table) != 0 || table.areaCount() == 0)
        return 3;

    std::array<std::uint8_t, kModeBlockSize> block {};
    if (context.commands.CmdReadBlock(device, kModeBlock, kModeBlockSize, block) != 0
        || block[0] != kModeBlock)
        return 4;
    if (block[6] == 0)
        return 5;

    if (letterRoute) {
        if (!isRemovableUnit(context, device.path()))
            return SdmOk;
        const int lun0 = lunMatches(context, device, 0);
        if (lun0 < 0)
            return 6;
        if (lun0 > 0)
            return SdmOk;
    }

    transport::AreaStatus area0;
    if (context.commands.CmdGetAreaStatus(device, 0, area0) != 0)
        return 7;

    const std::uint8_t areas = table.areaCount();
    app::DeviceRef lun1 = device;
    lun1.DevPath = lun1Path;
    switch (selector) {
    case check_mode::OneAreaOpen:
    case check_mode::OneAreaOpenAlt:
        outFlag = areas == 1 && !isProtected(area0) ? 1 : 0;
        return SdmOk;
    case check_mode::OneAreaProtected:
        outFlag = areas == 1 && isProtected(area0) ? 1 : 0;
        return SdmOk;
    case check_mode::TwoAreas: {
        if (areas != 2 || (demandProtected && !isProtected(area0)))
            return SdmOk;
        if (letterRoute && lun1Known) {
            if (!isRemovableUnit(context, lun1.path()))
                return SdmOk;
            const int match = lunMatches(context, lun1, 1);
            if (match < 0)
                return 8;
            if (match > 0)
                return SdmOk;
        }
        transport::AreaStatus area1;
        if (context.commands.CmdGetAreaStatus(device, 1, area1) != 0)
            return 9;
        outFlag = isProtected(area1) ? 0 : 1;
        return SdmOk;
    }
    case check_mode::TwoAreasCdRom: {
        if (areas != 2 || (demandProtected && !isProtected(area0)))
            return SdmOk;
        if (letterRoute && lun1Known) {
            if (!isCdRomUnit(context, lun1))
                return SdmOk;
            const int match = lunMatches(context, lun1, 1);
            if (match < 0)
                return 10;
            if (match > 0)
                return SdmOk;
        }
        outFlag = 1;
        return SdmOk;
    }
    default:
        return 11;
    }
}

} // namespace kxra::drive
