// A monitor that closed the unit while its unmount was refused (a FIFO on the unit keeps
// the virtual volume mounted, as a busy file keeps a real one) leaves a mount behind. The
// next unlock does not take it for the newly opened unit: it unmounts it first, and
// while that is still refused it says where the mount is and leaves the area closed.

#include "programs/drive_pages.h"
#include "programs/watching_kxra.h"
#include "support/private_bus.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace kxra::test {
namespace {

namespace fs = std::filesystem;
constexpr const char* kPassword = "Init#2024";

TEST(StaleMount, TheNextUnlockClearsItOrSaysWhereItIs)
{
    VirtualBusDrive drive({ "--initial-password", kPassword, "--first-use", "normal" });
    ASSERT_EQ(drive.plug().exitCode, 0);
    PrivateBus bus;
    WatchingKxra watch(drive, bus, kPassword);
    ASSERT_TRUE(watch.started()) << watch.program->err();
    const fs::path volume = watch.mountPoint;
    std::ofstream(volume / "letter.txt") << "written before the close\n";
    ASSERT_EQ(::mkfifo((volume / "pipe").c_str(), 0600), 0);

    watch.program->signal(SIGTERM);
    ASSERT_EQ(watch.program->waitExit(), std::optional<int>(0)) << watch.program->err();
    EXPECT_NE(watch.program->err().find("could not be unmounted"), std::string::npos) << watch.program->err();
    EXPECT_FALSE(userAreaOpen(drive));

    const ProgramResult refused = drive.kxra({ "--password-stdin", "unlock" }, std::string(kPassword) + "\n");
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    EXPECT_NE(refused.err.find("still mounted at " + volume.string()), std::string::npos) << refused.err;
    EXPECT_FALSE(userAreaOpen(drive)) << "the area stays closed while the old mount is there";

    fs::remove(volume / "pipe");
    const ProgramResult opened = drive.kxra({ "--password-stdin", "unlock" }, std::string(kPassword) + "\n");
    ASSERT_EQ(opened.exitCode, 0) << opened.err;
    std::ifstream letter(fs::path(firstLine(opened.out)) / "letter.txt");
    std::string text;
    std::getline(letter, text);
    EXPECT_EQ(text, "written before the close");
    EXPECT_EQ(drive.kxra({ "lock" }).exitCode, 0);
}

} // namespace
} // namespace kxra::test
