// The desktop program on a drive this PC is registered for: it opens the drive by
// itself, with no password typed, one second after its admission.

#include "programs/desktop_on_drive.h"

#include <gtest/gtest.h>

#include <thread>

namespace kxra::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPassword = "Init#2024\n";

TEST(DesktopAutoLogin, TheDesktopOpensARegisteredDriveWithoutTyping)
{
    DesktopOnDrive desktop({ "--initial-password", "Init#2024", "--first-use", "normal" });
    const ProgramResult registered = desktop.drive.kxra(
        { "--password-stdin", "autologin", "register", "--id-name", "MYDRIVE" }, kPassword);
    ASSERT_EQ(registered.exitCode, 0) << registered.err;
    ASSERT_EQ(desktop.drive.areaZero(), "closed");

    ASSERT_TRUE(desktop.start());
    std::string area;
    for (int i = 0; i < 100 && area != "open"; ++i) {
        std::this_thread::sleep_for(200ms);
        area = desktop.drive.areaZero();
    }
    EXPECT_EQ(area, "open") << "the desktop never opened the registered drive";
}

} // namespace
} // namespace kxra::test
