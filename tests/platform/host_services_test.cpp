#include "env_guard.h"
#include "platform/linux/linux_host_info.h"
#include "platform/linux/linux_volume_ops.h"
#include "platform/linux/x11_window_finder.h"
#include "platform/linux/xdg_known_folders.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace kxra::platform;
namespace fs = std::filesystem;

namespace {

TEST(LinuxHostInfo, NamesAndPrivilege)
{
    LinuxHostInfo host;
    EXPECT_LE(host.computerName().size(), 15u);
    EXPECT_FALSE(host.userName().empty());
    bool privileged = false;
    EXPECT_EQ(host.mayUseRawScsi(privileged), 0);
    if (geteuid() == 0) {
        EXPECT_TRUE(privileged);
    }
}

TEST(LinuxHostInfo, ReadsRawIoFromTheEffectiveCapabilities)
{
    struct Case {
        const char* text;
        std::optional<bool> answer;
    };
    const Case cases[] = {
        { "Name:\tx\nCapInh:\t0000000000020000\nCapEff:\t0000000000000000\n", false },
        { "CapEff:\t0000000000020000\n", true },
        { "CapEff:\t000001ffffffffff\n", true },
        { "CapEff:\t000001fffffdffff\n", false },
        { "CapPrm:\t0000000000020000\n", std::nullopt },
        { "CapEff:\t\n", std::nullopt },
        { "CapEff:\tzz\n", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(rawIoInStatusText(c.text), c.answer) << c.text;
}

TEST(XdgSpecialFolders, FollowTheXdgVariables)
{
    kxra::test::TempDir dir;
    kxra::test::EnvGuard env;
    env.set("HOME", dir.path().string());
    env.set("XDG_DATA_HOME", (dir / "data").string());
    env.set("XDG_CONFIG_HOME", (dir / "config/").string());
    XdgSpecialFolders folders;
    EXPECT_EQ(folders.path(SpecialFolder::ApplicationData), (dir / "data").string());
    EXPECT_EQ(folders.path(SpecialFolder::Startup), (dir / "config/autostart").string());
    EXPECT_EQ(folders.path(SpecialFolder::ProgramFiles), "/opt");

    // Relative values are not XDG folders: the defaults under HOME hold.
    env.set("XDG_DATA_HOME", "relative/data");
    env.set("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(folders.path(SpecialFolder::ApplicationData), (dir / ".local/share").string());
    EXPECT_EQ(folders.path(SpecialFolder::Startup), (dir / ".config/autostart").string());
}

TEST(XdgSpecialFolders, DesktopComesFromTheUserDirs)
{
    kxra::test::TempDir dir;
    kxra::test::EnvGuard env;
    env.set("HOME", dir.path().string());
    env.set("XDG_CONFIG_HOME", (dir / "config").string());
    fs::create_directories(dir / "config");
    fs::create_directories(dir / "Schreibtisch");
    std::ofstream(dir / "config/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
    XdgSpecialFolders folders;
    EXPECT_EQ(folders.path(SpecialFolder::Desktop), (dir / "Schreibtisch").string());
}

TEST(LinuxVolumeOps, ProbeLeavesNothingBehindAndSparesTheUsersFile)
{
    kxra::test::TempDir dir;
    LinuxVolumeOps volumes;
    EXPECT_TRUE(volumes.flush(dir.path().string()));
    EXPECT_FALSE(volumes.flush((dir / "missing").string()));

    EXPECT_TRUE(volumes.probeWrite(dir.path().string()));
    EXPECT_TRUE(fs::is_empty(dir.path()));

    std::ofstream(dir / "P") << "the user's own file";
    EXPECT_TRUE(volumes.probeWrite(dir.path().string() + "/"));
    std::ifstream kept(dir / "P");
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "the user's own file");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator {}), 1);
}

// Root writes into any folder, so a root run (CI's) takes volumes nobody can write to:
// a mount point under a regular file, and procfs, where no file can be made; a plain
// user also meets a folder without write permission.
TEST(LinuxVolumeOps, AVolumeThatCannotBeWrittenIsNotWritable)
{
    kxra::test::TempDir dir;
    std::ofstream(dir / "file") << "not a folder";
    LinuxVolumeOps volumes;
    EXPECT_FALSE(volumes.probeWrite((dir / "file" / "volume").string()));
    EXPECT_FALSE(volumes.probeWrite("/proc"));
    EXPECT_FALSE(volumes.probeWrite(""));
    EXPECT_TRUE(volumes.probeWrite(dir.path().string()));
    if (geteuid() != 0) {
        fs::create_directories(dir / "ro");
        fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(volumes.probeWrite((dir / "ro").string()));
        fs::permissions(dir / "ro", fs::perms::owner_all);
    }
}

TEST(X11WindowFinder, FindsNothingWithoutADisplay)
{
    kxra::test::EnvGuard env;
    env.set("DISPLAY", std::nullopt);
    X11WindowFinder windows;
    EXPECT_EQ(windows.findTitled("QVX7-PKDmonitor"), std::nullopt);
    EXPECT_EQ(windows.findContaining("Microsoft Windows"), std::nullopt);
    EXPECT_FALSE(windows.requestClose(0x1234));
}

} // namespace

#include "platform/fake/fake_services.h"
#include "platform/linux/linux_services.h"
#include "platform/log.h"

#include <QLoggingCategory>

namespace {

// Qt's message handler sees the lines of the category "kxra" once a logging rule
// switches it on (QT_LOGGING_RULES="kxra.debug=true"), and nothing before.
struct CapturedQtMessages {
    CapturedQtMessages() { previous = qInstallMessageHandler(&CapturedQtMessages::capture); }
    ~CapturedQtMessages()
    {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        lines().clear();
    }
    static void capture(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        lines().push_back(std::string(context.category ? context.category : "")
            + (type == QtDebugMsg ? " D " : " W ") + text.toStdString());
    }
    static std::vector<std::string>& lines()
    {
        static std::vector<std::string> captured;
        return captured;
    }
    QtMessageHandler previous = nullptr;
};

TEST(Diagnostics, GoToQtsCategoryKxraThatIsOffByDefault)
{
    CapturedQtMessages messages;
    int evaluated = 0;
    auto item = [&] { return ++evaluated; };
    EXPECT_FALSE(logSink().enabled(LogLevel::Debug));
    EXPECT_FALSE(logSink().enabled(LogLevel::Warning));
    KXRA_LOG() << "off" << item();
    KXRA_WARN() << "off" << item();
    EXPECT_EQ(evaluated, 0) << "nothing is evaluated while the level is off";
    EXPECT_TRUE(CapturedQtMessages::lines().empty());

    QLoggingCategory::setFilterRules(QStringLiteral("kxra.debug=true"));
    KXRA_LOG() << "safe removal refused" << -16 << std::string("unit") << true;
    KXRA_WARN() << "not yet" << item();
    QLoggingCategory::setFilterRules(QStringLiteral("kxra.warning=true"));
    KXRA_WARN() << "warned";
    EXPECT_EQ(evaluated, 0);
    EXPECT_EQ(CapturedQtMessages::lines(),
        (std::vector<std::string> { "kxra D safe removal refused -16 unit true", "kxra W warned" }));
}

// A sink of the program's own takes the lines instead; removing it gives them back to Qt.
TEST(Diagnostics, AnInstalledSinkTakesTheLines)
{
    struct Recording : LogSink {
        bool enabled(LogLevel) const override { return true; }
        void write(LogLevel level, std::string_view line) override
        {
            lines.push_back((level == LogLevel::Debug ? "D " : "W ") + std::string(line));
        }
        std::vector<std::string> lines;
    } recording;
    CapturedQtMessages messages;
    LogSink* previous = setLogSink(&recording);
    const char* none = nullptr;
    KXRA_LOG() << "a" << 1 << none;
    KXRA_WARN() << "b";
    EXPECT_EQ(setLogSink(previous), &recording);
    KXRA_LOG() << "c";
    EXPECT_EQ(recording.lines, (std::vector<std::string> { "D a 1 (null)", "W b" }));
    EXPECT_TRUE(CapturedQtMessages::lines().empty());
}

TEST(FakeServices, SpecialFoldersLiveUnderTheTestsRoot)
{
    kxra::test::TempDir dir;
    FakeServices services(dir.path().string());
    auto startup = services.folders.path(SpecialFolder::Startup);
    ASSERT_TRUE(startup);
    EXPECT_TRUE(fs::is_directory(*startup));
    EXPECT_EQ(fs::path(*startup).parent_path(), dir.path());
    services.folders.set(SpecialFolder::Desktop, std::nullopt);
    EXPECT_EQ(services.folders.path(SpecialFolder::Desktop), std::nullopt);
}

} // namespace
