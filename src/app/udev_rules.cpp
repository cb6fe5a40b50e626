#include "app/udev_rules.h"

#include "app/models.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace kxra::app {

namespace {

std::string hex4(std::uint16_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

std::string joined(const std::vector<std::string>& parts, const char* separator)
{
    std::string text;
    for (const auto& part : parts)
        text += (text.empty() ? "" : separator) + part;
    return text;
}

} // namespace

std::string udevRulesText()
{
    std::vector<std::string> storage, hid, names;
    for (const auto& model : ModelTable) {
        if (!model.accepted)
            continue;
        storage.push_back(hex4(model.storagePid));
        hid.push_back(hex4(model.hidPid));
        names.emplace_back(model.name);
    }
    std::vector<std::string> both = storage;
    both.insert(both.end(), hid.begin(), hid.end());
    const std::string vendor = hex4(KestrelVendorId);
    return "# Kestrel secure USB drives: lets the user of the active local session reach the\n"
           "# drive's HID personality (hidraw) and its USB device node (string requests that\n"
           "# switch the personality), without root. Sorted before 73-seat-late.rules, which\n"
           "# turns the uaccess tag into an ACL.\n"
           "#\n"
           "# Written by the build from the model table (src/app/models.h).\n"
           "# Vendor "
        + vendor + "; product ids: storage personality " + joined(storage, ", ") + "; HID personality "
        + joined(hid, ", ") + " (" + joined(names, ", ")
        + ").\n"
          "#\n"
          "# Installed by `cmake --install` into <prefix>/lib/udev/rules.d; after installing,\n"
          "# run `udevadm control --reload` and plug the drive in again.\n"
          "\n"
          "ACTION==\"remove\", GOTO=\"kestrel_secure_drive_end\"\n"
          "\n"
          "SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", ATTR{idVendor}==\""
        + vendor + "\", ATTR{idProduct}==\"" + joined(both, "|")
        + "\", TAG+=\"uaccess\"\n"
          "\n"
          "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\""
        + vendor + "\", ATTRS{idProduct}==\"" + joined(hid, "|")
        + "\", TAG+=\"uaccess\"\n"
          "\n"
          "LABEL=\"kestrel_secure_drive_end\"\n";
}

} // namespace kxra::app
