// The AutoRun button: the resident copy and its XDG autostart entry (which
// desktop-file-validate must accept), the settings written only after the copy, the
// copy started; an existing installation only reported (older ones asked to be
// installed again); the answer no; entries for awkward paths.

#include "dialog_on_drive.h"
#include "flows/autorun/autorun_install.h"
#include "strings/message_ids.h"
#include "support/program_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kxra::test {
namespace {

namespace fs = std::filesystem;

void writeProgram(const fs::path& path, const std::string& version)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "program KXRA-FILEVERSION=" << version << '\0';
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

ProgramResult validate(const fs::path& entry)
{
    return runProgram(ProgramRun { "/usr/bin/desktop-file-validate", { entry.string() }, {}, {}, {} });
}

class AutoRunInstall : public ::testing::Test {
protected:
    AutoRunInstall()
        : d(registeredDrive())
    {
        d.ownProgram = (own.path() / "VADEVODO.exe").string();
        writeProgram(d.ownProgram, "1, 8, 0, 8");
    }
    fs::path home()
    {
        return d.drive.services().folders.path(platform::SpecialFolder::ApplicationData).value();
    }
    fs::path autostart() { return d.drive.services().folders.path(platform::SpecialFolder::Startup).value(); }
    fs::path copy() { return home() / "KXRA" / "reduruzi.exe"; }
    fs::path entry() { return autostart() / "kestrel-reduruzi.desktop"; }
    void pressAutoRun(std::optional<bool> answer = std::nullopt)
    {
        ASSERT_TRUE(d.admit());
        if (answer)
            d.person->answerYesNo(*answer);
        ASSERT_TRUE(d.press(1030));
        ASSERT_TRUE(d.press(1031));
    }

    TempDir own;
    DialogOnDrive d;
};

TEST_F(AutoRunInstall, InstallsTheCopyAndItsEntryThenStartsIt)
{
    const QSize narrow = [&] {
        EXPECT_TRUE(d.admit());
        return d.dialog->size();
    }();
    d.person->answerYesNo(true);
    ASSERT_TRUE(d.press(1030));
    std::vector<int> widthsAtBoxes;
    d.person->whenShown = [&] { widthsAtBoxes.push_back(d.dialog->width()); };
    ASSERT_TRUE(d.press(1031));
    EXPECT_EQ(d.dialog->size(), narrow);
    // The panel folded before the first box.
    EXPECT_EQ(widthsAtBoxes, std::vector<int>(2, narrow.width()));
    EXPECT_EQ(d.person->messageIds(),
        std::vector<int>({ strings::msg::AutoRunInstallQuestion, strings::msg::AutoRunInstalled }));
    ASSERT_TRUE(fs::exists(copy()));
    EXPECT_EQ(readFile(copy()), readFile(d.ownProgram));
    EXPECT_EQ(fs::status(copy()).permissions() & fs::perms::all, fs::perms(0755));
    ASSERT_TRUE(fs::exists(entry()));
    const ProgramResult validated = validate(entry());
    EXPECT_EQ(validated.exitCode, 0) << validated.out << validated.err;
    EXPECT_NE(readFile(entry()).find("Exec=\"" + copy().string() + "\""), std::string::npos);
    auto& settings = d.drive.services().settings;
    EXPECT_EQ(settings.readInt("autorun", "use_autorun"), 1);
    EXPECT_EQ(settings.readInt("autorun", "target"), 1);
    const auto& started = d.drive.services().processes.started();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, copy().string());
    EXPECT_EQ(started[0].workingFolder, autostart().string());
}

TEST_F(AutoRunInstall, AnswerNoChangesNothing)
{
    pressAutoRun(false);
    EXPECT_EQ(d.person->messageIds(),
        std::vector<int>({ strings::msg::AutoRunInstallQuestion, strings::msg::AutoRunInstallCancelled }));
    EXPECT_FALSE(fs::exists(copy()));
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_FALSE(d.drive.services().settings.readInt("autorun", "use_autorun").has_value());
    EXPECT_TRUE(d.drive.services().processes.started().empty());
}

struct InstalledCase {
    const char* name;
    const char* version;
    int message;
};

class AutoRunInstalled : public AutoRunInstall, public ::testing::WithParamInterface<InstalledCase> { };

TEST_P(AutoRunInstalled, IsOnlyReportedNeverOverwritten)
{
    writeProgram(copy(), GetParam().version);
    fs::create_directories(autostart());
    std::ofstream(entry()) << "[Desktop Entry]\n";
    const std::string before = readFile(copy());
    pressAutoRun();
    EXPECT_EQ(d.person->messageIds(), std::vector<int>({ GetParam().message }));
    EXPECT_EQ(readFile(copy()), before);
    EXPECT_FALSE(d.drive.services().settings.readInt("autorun", "target").has_value());
}

INSTANTIATE_TEST_SUITE_P(Versions, AutoRunInstalled,
    ::testing::Values(InstalledCase { "current", "1, 8, 0, 8", strings::msg::AutoRunAlreadyInstalled },
        InstalledCase { "exactlyTheOldest", "1, 5, 1, 0", strings::msg::AutoRunAlreadyInstalled },
        InstalledCase { "older", "1, 5, 0, 9", strings::msg::OlderAutoRunInstalled }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AutoRunInstall, CopyWithoutEntryIsNotAnInstallation)
{
    writeProgram(copy(), "1, 8, 0, 8");
    pressAutoRun(true);
    EXPECT_EQ(d.person->messageIds(),
        std::vector<int>({ strings::msg::AutoRunInstallQuestion, strings::msg::AutoRunInstalled }));
    EXPECT_TRUE(fs::exists(entry()));
}

TEST_F(AutoRunInstall, FailedCopyWritesNoSettings)
{
    fs::create_directories(home() / "KXRA");
    fs::create_directories(copy()); // a folder holds the copy's name
    fs::create_directories(copy() / "inside");
    pressAutoRun(true);
    EXPECT_EQ(d.person->messageIds(),
        std::vector<int>({ strings::msg::AutoRunInstallQuestion, strings::msg::CopyFailed }));
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_FALSE(d.drive.services().settings.readInt("autorun", "use_autorun").has_value());
    EXPECT_TRUE(d.drive.services().processes.started().empty());
}

// Where the system's package is installed its resident program is what the entry starts:
// nothing is copied into the data folder, and the package's upgrades reach the tray.
class AutoRunPackaged : public AutoRunInstall {
protected:
    AutoRunPackaged()
    {
        const fs::path program = package.path() / "bin" / "VADEVODO.exe";
        writeProgram(program, "1, 8, 0, 8");
        fs::permissions(program, fs::perms(0755));
        fs::create_directories(package.path() / "libexec" / "kxra");
        fs::create_symlink("../../bin/VADEVODO.exe", resident());
        d.packagedResident = resident().string();
    }
    fs::path resident() { return package.path() / "libexec" / "kxra" / "reduruzi.exe"; }
    TempDir package;
};

TEST_F(AutoRunPackaged, EntryStartsThePackagesProgramAndNothingIsCopied)
{
    pressAutoRun(true);
    EXPECT_EQ(d.person->messageIds(),
        std::vector<int>({ strings::msg::AutoRunInstallQuestion, strings::msg::AutoRunInstalled }));
    EXPECT_FALSE(fs::exists(copy()));
    const std::string text = readFile(entry());
    EXPECT_NE(text.find("\nExec=\"" + resident().string() + "\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nTryExec=" + resident().string() + "\n"), std::string::npos) << text;
    const ProgramResult validated = validate(entry());
    EXPECT_EQ(validated.exitCode, 0) << validated.out << validated.err;
    const auto& started = d.drive.services().processes.started();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, resident().string());
    EXPECT_EQ(d.drive.services().settings.readInt("autorun", "use_autorun"), 1);
}

TEST_F(AutoRunPackaged, AnEntryForThePackagesProgramIsAnInstallation)
{
    fs::create_directories(autostart());
    std::ofstream(entry()) << *flows::autostartEntryText(resident().string());
    pressAutoRun();
    EXPECT_EQ(d.person->messageIds(), std::vector<int>({ strings::msg::AutoRunAlreadyInstalled }));
    EXPECT_FALSE(fs::exists(copy()));
}

TEST_F(AutoRunPackaged, WithoutThePackageTheProgramIsCopiedAsBefore)
{
    fs::remove(resident()); // the package was removed; its folder may stay
    pressAutoRun(true);
    EXPECT_EQ(d.person->messageIds(),
        std::vector<int>({ strings::msg::AutoRunInstallQuestion, strings::msg::AutoRunInstalled }));
    ASSERT_TRUE(fs::exists(copy()));
    EXPECT_NE(readFile(entry()).find("\nTryExec=" + copy().string() + "\n"), std::string::npos);
}

// A removed package leaves the user's entry behind: the desktop skips it (TryExec names a
// missing program), and the button installs anew instead of reporting an installation.
TEST_F(AutoRunInstall, EntryWhoseProgramIsGoneIsInstalledAnew)
{
    fs::create_directories(autostart());
    std::ofstream(entry()) << *flows::autostartEntryText("/usr/libexec/kxra-gone/reduruzi.exe");
    pressAutoRun(true);
    EXPECT_EQ(d.person->messageIds(),
        std::vector<int>({ strings::msg::AutoRunInstallQuestion, strings::msg::AutoRunInstalled }));
    ASSERT_TRUE(fs::exists(copy()));
    EXPECT_EQ(flows::autostartEntryProgram(readFile(entry())), copy().string());
}

struct EntryCase {
    const char* name;
    const char* program;
    bool accepted;
};

class AutostartEntry : public ::testing::TestWithParam<EntryCase> { };

TEST_P(AutostartEntry, AwkwardPathsStayOneArgument)
{
    const auto text = flows::autostartEntryText(GetParam().program);
    ASSERT_EQ(text.has_value(), GetParam().accepted);
    if (!text)
        return;
    TempDir dir;
    const fs::path entry = dir.path() / "kestrel-reduruzi.desktop";
    std::ofstream(entry) << *text;
    const ProgramResult validated = validate(entry);
    EXPECT_EQ(validated.exitCode, 0) << *text << validated.out << validated.err;
    EXPECT_EQ(flows::autostartEntryProgram(*text), GetParam().program) << *text;
}

INSTANTIATE_TEST_SUITE_P(Paths, AutostartEntry,
    ::testing::Values(EntryCase { "plain", "/home/u/.local/share/KXRA/reduruzi.exe", true },
        EntryCase { "spaces", "/home/u/My Data/KXRA/reduruzi.exe", true },
        EntryCase { "quotesDollarBackslash", "/home/u/a\"b$c\\d`e/reduruzi.exe", true },
        EntryCase { "percent", "/home/u/100%/reduruzi.exe", true },
        EntryCase { "lineBreak", "/home/u/x\nExec=evil/reduruzi.exe", false },
        EntryCase { "empty", "", false }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kxra::test
