// The desktop's User Format and Full Format pressed in the running VADEVODO.exe from
// outside, as a person presses them (over the accessibility bus): the drive ends in its
// administrator's (or the factory) state, judged by its pages, the FAT image, fsck.fat
// and a kxra unlock; the program ends with 0 after "completed". Enter after the initial
// password, and Enter again on the question, formats nothing.

#include "programs/accessible_display.h"
#include "programs/desktop_copy.h"
#include "programs/format_checks.h"
#include "support/private_bus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kxra::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kInitial = "Init#2024";
constexpr const char* kOwn = "Own#56789";

// A drive in use: the person's own password, two wrong attempts counted, a file.
void useTheDrive(VirtualBusDrive& drive, const std::string& from)
{
    ASSERT_EQ(drive.kxra({ "--password-stdin", "change-password" }, from + "\n" + kOwn + "\n" + kOwn + "\n")
                  .exitCode,
        0);
    EXPECT_EQ(drive.kxra({ "lock" }).exitCode, 0);
    const ProgramResult opened = drive.kxra({ "--password-stdin", "unlock" }, std::string(kOwn) + "\n");
    ASSERT_EQ(opened.exitCode, 0) << opened.err;
    std::ofstream(fs::path(opened.out.substr(0, opened.out.find('\n'))) / "letter.txt") << "keep me\n";
    ASSERT_EQ(drive.kxra({ "lock" }).exitCode, 0);
    for (int i = 0; i < 2; ++i)
        drive.kxra({ "--password-stdin", "unlock" }, "Wrong#000\n");
}

class DesktopFormat : public ::testing::Test {
protected:
    void start(const std::vector<std::string>& createOptions)
    {
        m_drive.emplace(createOptions);
        ASSERT_EQ(m_drive->plug().exitCode, 0);
        m_display
            = AccessibleDisplay::start(m_bus, m_drive->environment().at("XDG_RUNTIME_DIR").value(), m_whyNot);
    }
    bool displayStarted() const { return m_display != nullptr; }
    void startDesktop() { m_desktop.emplace(*m_drive, m_display->environment()); }

    PrivateBus m_bus;
    std::optional<VirtualBusDrive> m_drive;
    std::unique_ptr<AccessibleDisplay> m_display;
    std::string m_whyNot;
    std::optional<DesktopCopy> m_desktop;
};

TEST_F(DesktopFormat, UserFormatLeavesTheAdministratorsStateAndEndsWithZero)
{
    start({ "--initial-password", kInitial, "--first-use", "normal", "--fail-limit", "5", "--user-sectors",
        "32768" });
    KXRA_REQUIRE_DISPLAY(m_display, m_whyNot);
    useTheDrive(*m_drive, kInitial);
    ASSERT_EQ(pageByte(*m_drive, 3, 1), 2);

    startDesktop();
    const ProgramResult pressed = m_display->press("VADEVODO.exe",
        { "Please type Password.|Option", "Option|User Format",
            std::string("User Format|password text#0=") + kInitial + "|User Format!",
            "Do you start the User Format?|Yes", "answer:OK" });
    ASSERT_EQ(pressed.exitCode, 0) << pressed.out << pressed.err;
    EXPECT_NE(pressed.out.find("box: User Format is completed."), std::string::npos) << pressed.out;
    EXPECT_EQ(pressed.out.find("SYSTEM-ERROR"), std::string::npos) << pressed.out;
    EXPECT_EQ(m_desktop->waitExit(), 0) << m_desktop->program().err();

    expectAdministratorsState(*m_drive);
    expectFreshUserUnit(*m_drive);
    expectOpensWith(*m_drive, kInitial);
}

TEST_F(DesktopFormat, FullFormatLeavesADriveWaitingForItsFirstPassword)
{
    start({ "--no-admin-key", "--initial-password", "Mine#2024", "--first-use", "normal", "--user-sectors",
        "32768" });
    KXRA_REQUIRE_DISPLAY(m_display, m_whyNot);
    useTheDrive(*m_drive, "Mine#2024");

    startDesktop();
    const ProgramResult pressed = m_display->press("VADEVODO.exe",
        { "Please type Password.|Option", "Option|Full Format", "Full Format|Full Format",
            "Do you start the Full Format?|Yes", "answer:OK" });
    ASSERT_EQ(pressed.exitCode, 0) << pressed.out << pressed.err;
    EXPECT_NE(pressed.out.find("box: Full Format is completed."), std::string::npos) << pressed.out;
    EXPECT_EQ(pressed.out.find("SYSTEM-ERROR"), std::string::npos) << pressed.out;
    EXPECT_EQ(m_desktop->waitExit(), 0) << m_desktop->program().err();

    EXPECT_EQ(pageHex(*m_drive, 1).substr(0, 256), std::string(256, '0'))
        << "no password after a full format";
    expectFreshUserUnit(*m_drive);
    const ProgramResult registered
        = m_drive->kxra({ "--password-stdin", "register" }, "Fresh#123\nFresh#123\nhint\n");
    EXPECT_EQ(registered.exitCode, 0) << registered.err;
    EXPECT_EQ(m_drive->kxra({ "lock" }).exitCode, 0);
}

// The initial password typed and Enter (OK is the window's default button), then Enter
// on the question: No is preselected, so nothing is formatted.
TEST_F(DesktopFormat, EnterTwiceAfterTheInitialPasswordFormatsNothing)
{
    start({ "--initial-password", kInitial, "--first-use", "normal", "--user-sectors", "32768" });
    KXRA_REQUIRE_DISPLAY(m_display, m_whyNot);
    useTheDrive(*m_drive, kInitial);
    const std::string page1 = pageHex(*m_drive, 1);

    startDesktop();
    const ProgramResult pressed = m_display->press("VADEVODO.exe",
        { "Please type Password.|Option", "Option|User Format",
            std::string("User Format|password text#0=") + kInitial + "|", "User Format|key:Return",
            "Do you start the User Format?|key:Return", "Please type Password.|Cancel" });
    ASSERT_EQ(pressed.exitCode, 0) << pressed.out << pressed.err;
    EXPECT_EQ(m_desktop->waitExit(), 0) << m_desktop->program().err();

    EXPECT_EQ(pageHex(*m_drive, 1), page1);
    const ProgramResult opened = m_drive->kxra({ "--password-stdin", "unlock" }, std::string(kOwn) + "\n");
    ASSERT_EQ(opened.exitCode, 0) << opened.err;
    EXPECT_TRUE(fs::exists(fs::path(opened.out.substr(0, opened.out.find('\n'))) / "letter.txt"));
    EXPECT_EQ(m_drive->kxra({ "lock" }).exitCode, 0);
}

} // namespace
} // namespace kxra::test
