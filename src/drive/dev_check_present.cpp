#include "drive/dev_check_present.h"

namespace kxra::drive {

namespace {

bool inquiryShowsSecureDrive(DriveContext& context, const app::DeviceRef& device)
{
    transport::InquiryData inquiry {};
    if (context.commands.CmdInquiry(device, inquiry) != 0)
        return false;
    return inquiry.hasVendorMark() || inquiry.hasPmapRevision();
}

} // namespace

int DevCheckPresent(DriveContext& context, const app::DeviceRef& device)
{
    switch (device.bHid) {
    case app::AccessPath::DriveLetter:
        if (inquiryShowsSecureDrive(context, device))
            return SdmOk;
        context.clock.sleepMs(10);
        return inquiryShowsSecureDrive(context, device) ? SdmOk : SdmNotAnswering;
    case app::AccessPath::Aspi:
        return inquiryShowsSecureDrive(context, device) ? SdmOk : SdmNotAnswering;
    case app::AccessPath::Hid:
    case app::AccessPath::VendorDriver:
        return context.driveFound() ? SdmOk : SdmNotAnswering;
    }
    return SdmUnknownPath;
}

} // namespace kxra::drive
