// Windows has no bus a program can present a USB device on (Linux's vhci-hcd): there,
// a virtual drive is plugged into the virtual bus folder only.

#include "vdrive/usb_attach.h"

#include <ostream>

namespace kxra::vdrive {

int runUsbAttach(const DrivePaths&, const UsbAttachOptions&, std::ostream&, std::ostream& err)
{
    err << "kxra-vdrive: attach presents the drive through Linux's vhci-hcd, which Windows does not have; "
           "plug it into the virtual bus (kxra-vdrive plug) instead\n";
    return 1;
}

} // namespace kxra::vdrive
