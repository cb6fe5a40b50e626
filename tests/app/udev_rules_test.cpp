// The udev rules come from the model table, and the build's file is that text.

#include "app/udev_rules.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace kxra::app {
namespace {

// The rules of today's table, as udev reads them.
constexpr const char* kRules
    = R"(# Kestrel secure USB drives: lets the user of the active local session reach the
# drive's HID personality (hidraw) and its USB device node (string requests that
# switch the personality), without root. Sorted before 73-seat-late.rules, which
# turns the uaccess tag into an ACL.
#
# Written by the build from the model table (src/app/models.h).
# Vendor 4b58; product ids: storage personality 013d, 016d, 018a; HID personality 013e, 016e, 018b (QVX7-PKDL, QVX7-PKDLU, QVX7PKDLU3).
#
# Installed by `cmake --install` into <prefix>/lib/udev/rules.d; after installing,
# run `udevadm control --reload` and plug the drive in again.

ACTION=="remove", GOTO="kestrel_secure_drive_end"

SUBSYSTEM=="usb", ENV{DEVTYPE}=="usb_device", ATTR{idVendor}=="4b58", ATTR{idProduct}=="013d|016d|018a|013e|016e|018b", TAG+="uaccess"

SUBSYSTEM=="hidraw", ATTRS{idVendor}=="4b58", ATTRS{idProduct}=="013e|016e|018b", TAG+="uaccess"

LABEL="kestrel_secure_drive_end"
)";

TEST(UdevRules, AreWrittenFromTheModelTable)
{
    EXPECT_EQ(udevRulesText(), kRules);
    std::ifstream built(std::string(KXRA_BINARY_DIR) + "/packaging/70-kestrel-secure-drive.rules");
    ASSERT_TRUE(built.good()) << "the build writes the rules";
    std::stringstream text;
    text << built.rdbuf();
    EXPECT_EQ(text.str(), udevRulesText());
}

} // namespace
} // namespace kxra::app
