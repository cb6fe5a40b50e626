// What the package ships beside the programs, checked against the programs themselves so
// that neither can drift: the manual pages name every command and option that --help
// names (and no option it does not), kxra's bash completion offers them, the desktop
// entry and AppStream data pass their validators, and every file that names the version
// names this build's.

#include "app/version.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kxra::test {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = KXRA_SOURCE_DIR;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

std::set<std::string> optionsIn(const std::string& text)
{
    std::set<std::string> found;
    static const std::regex option(R"((^|[^-\w])(--[a-z][a-z0-9-]*))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
        found.insert((*it)[2].str());
    return found;
}

// The page as a reader sees its words: roff's escaped hyphens as hyphens.
std::string manText(const fs::path& page)
{
    return std::regex_replace(readFile(page), std::regex(R"(\\-)"), "-");
}

bool hasWord(const std::string& text, const std::string& word)
{
    return std::regex_search(text, std::regex("(^|[^-\\w])" + word + "($|[^-\\w])"));
}

std::string help(const std::string& program)
{
    const ProgramResult run = runProgram(ProgramRun { builtProgram(program), { "--help" }, {}, {}, {} });
    EXPECT_EQ(run.exitCode, 0) << program << run.err;
    return run.out;
}

// One command of kxra --help: the words that name it and the options its lines name.
struct HelpCommand {
    std::vector<std::string> words;
    std::set<std::string> options;
};

// The "Commands" block of kxra --help: a line indented by two spaces starts a command.
std::vector<HelpCommand> kxraCommands(const std::string& text)
{
    std::vector<HelpCommand> commands;
    bool inCommands = false;
    for (const std::string& line : lines(text)) {
        if (line.rfind("Commands", 0) == 0) {
            inCommands = true;
            continue;
        }
        if (line.rfind("Options", 0) == 0)
            break;
        if (!inCommands || line.empty())
            continue;
        if (line.size() > 2 && line.rfind("  ", 0) == 0 && line[2] != ' ') {
            HelpCommand command;
            std::istringstream words(line);
            for (std::string word; words >> word && std::regex_match(word, std::regex("[a-z][a-z-]*"));)
                command.words.push_back(word);
            commands.push_back(command);
        }
        if (!commands.empty())
            for (const std::string& option : optionsIn(line))
                commands.back().options.insert(option);
    }
    return commands;
}

struct ManCase {
    const char* program;
    const char* page;
};

class ManPage : public ::testing::TestWithParam<ManCase> { };

TEST_P(ManPage, NamesWhatHelpNamesAndNothingElse)
{
    const std::string helpText = help(GetParam().program);
    const std::string page = manText(kSource / "packaging/man" / GetParam().page);
    std::set<std::string> helpOptions = optionsIn(helpText);
    helpOptions.insert("--version");
    helpOptions.insert("--help");
    for (const std::string& option : helpOptions)
        EXPECT_TRUE(hasWord(page, option)) << GetParam().page << " does not name " << option;
    for (const std::string& option : optionsIn(page))
        EXPECT_TRUE(helpOptions.contains(option))
            << GetParam().page << " names " << option << ", --help does not";

    // The commands: kxra's are the first words of its command lines, kxra-vdrive's the
    // word after the program's name in its usage lines.
    std::set<std::string> commands;
    if (std::string(GetParam().program) == "kxra") {
        for (const HelpCommand& command : kxraCommands(helpText))
            commands.insert(command.words.front());
    } else {
        static const std::regex usage(R"(^  kxra-vdrive ([a-z][a-z-]*))");
        for (const std::string& line : lines(helpText)) {
            std::smatch match;
            if (std::regex_search(line, match, usage))
                commands.insert(match[1].str());
        }
    }
    EXPECT_FALSE(commands.empty());
    for (const std::string& command : commands)
        EXPECT_TRUE(hasWord(page, command)) << GetParam().page << " does not name the command " << command;
    EXPECT_NE(page.find(std::string(GetParam().program) + " " + app::ProgramReleaseText), std::string::npos)
        << GetParam().page << " names another version";
}

TEST_P(ManPage, RendersWithoutWarnings)
{
    const ProgramResult rendered = runProgram(ProgramRun { "/usr/bin/groff",
        { "-man", "-Tutf8", "-ww", "-z", (kSource / "packaging/man" / GetParam().page).string() }, {}, {},
        {} });
    EXPECT_EQ(rendered.exitCode, 0);
    EXPECT_EQ(rendered.err, "");
}

INSTANTIATE_TEST_SUITE_P(Programs, ManPage,
    ::testing::Values(ManCase { "kxra", "kxra.1" }, ManCase { "kxra-vdrive", "kxra-vdrive.1" }),
    [](const auto& info) { return std::regex_replace(info.param.program, std::regex("-"), "_"); });

TEST(ManPage, OfTheDesktopProgramNamesItsOneOption)
{
    const std::string page = manText(kSource / "packaging/man/VADEVODO.exe.1");
    EXPECT_EQ(optionsIn(page), std::set<std::string>({ "--version" }));
    EXPECT_NE(page.find(std::string("VADEVODO.exe ") + app::ProgramReleaseText), std::string::npos);
}

// --version answers at once: the desktop program opens no display, takes no lock and
// places no copy of itself for it.
TEST(Version, EveryProgramSaysItsReleaseAndEnds)
{
    TempDir home;
    const std::map<std::string, std::optional<std::string>> env { { "DISPLAY", std::nullopt },
        { "WAYLAND_DISPLAY", std::nullopt }, { "QT_QPA_PLATFORM", std::nullopt },
        { "XDG_DATA_HOME", (home.path() / "data").string() }, { "XDG_RUNTIME_DIR", home.path().string() } };
    for (const char* program : { "kxra", "kxra-vdrive", "VADEVODO.exe" }) {
        const ProgramResult run
            = runProgram(ProgramRun { builtProgram(program), { "--version" }, env, {}, {} });
        EXPECT_EQ(run.exitCode, 0) << program << run.err;
        EXPECT_EQ(run.out, std::string(program) + " " + app::ProgramReleaseText + "\n");
    }
    EXPECT_FALSE(fs::exists(home.path() / "data" / "KXRA")) << "the desktop program relocated for --version";
    EXPECT_FALSE(fs::exists(home.path() / "KXRAAES_M.lock"));
}

// What bash offers for the words typed so far (the last one is being completed).
std::set<std::string> complete(const std::vector<std::string>& words)
{
    std::string array;
    for (const std::string& word : words)
        array += " '" + word + "'";
    const std::string script = "source '" + (kSource / "packaging/bash-completion/kxra").string()
        + "'\nCOMP_WORDS=(" + array + ")\nCOMP_CWORD=" + std::to_string(words.size() - 1)
        + "\n_kxra\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
    const ProgramResult run = runProgram(ProgramRun { "/bin/bash", { "--norc", "-c", script }, {}, {}, {} });
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::set<std::string> offered;
    for (const std::string& line : lines(run.out))
        if (!line.empty())
            offered.insert(line);
    return offered;
}

std::string joined(const std::set<std::string>& words)
{
    std::string out;
    for (const std::string& word : words)
        out += word + " ";
    return out;
}

TEST(BashCompletion, OffersEveryCommandAndOptionOfHelp)
{
    const std::string helpText = help("kxra");
    const std::vector<HelpCommand> commands = kxraCommands(helpText);
    ASSERT_GT(commands.size(), 10u);

    std::set<std::string> names;
    for (const HelpCommand& command : commands)
        names.insert(command.words.front());
    EXPECT_EQ(complete({ "kxra", "" }), names);

    // The options of the Options block, before any command.
    const std::string options = helpText.substr(helpText.find("\nOptions"));
    std::set<std::string> global = optionsIn(options.substr(0, options.find("\nMessages")));
    global.insert("--help");
    const std::set<std::string> offeredFirst = complete({ "kxra", "--" });
    for (const std::string& option : global)
        EXPECT_TRUE(offeredFirst.contains(option))
            << option << " not offered; offered: " << joined(offeredFirst);

    // After each command's words, the options its lines name.
    for (const HelpCommand& command : commands) {
        std::vector<std::string> typed { "kxra" };
        typed.insert(typed.end(), command.words.begin(), command.words.end());
        typed.push_back("--");
        const std::set<std::string> offered = complete(typed);
        for (const std::string& option : command.options)
            EXPECT_TRUE(offered.contains(option)) << "kxra " << command.words.front() << ": " << option
                                                  << " not offered; offered: " << joined(offered);
    }
    EXPECT_EQ(complete({ "kxra", "autologin", "" }), std::set<std::string>({ "list", "register", "delete" }));
    EXPECT_EQ(complete({ "kxra", "--lang", "" }), std::set<std::string>({ "en", "ja" }));
}

TEST(DesktopFiles, PassTheirValidatorsAndAgree)
{
    const fs::path desktop = kSource / "packaging/com.kestrel.SecureDrive.desktop";
    const fs::path metainfo = kSource / "packaging/com.kestrel.SecureDrive.metainfo.xml";
    const ProgramResult entry
        = runProgram(ProgramRun { "/usr/bin/desktop-file-validate", { desktop.string() }, {}, {}, {} });
    EXPECT_EQ(entry.exitCode, 0) << entry.out << entry.err;
    const ProgramResult appstream = runProgram(
        ProgramRun { "/usr/bin/appstreamcli", { "validate", "--no-net", metainfo.string() }, {}, {}, {} });
    EXPECT_EQ(appstream.exitCode, 0) << appstream.out << appstream.err;

    const std::string entryText = readFile(desktop);
    const std::string metaText = readFile(metainfo);
    EXPECT_NE(entryText.find("\nName=Kestrel secure drive\n"), std::string::npos);
    EXPECT_NE(entryText.find("\nExec=VADEVODO.exe\n"), std::string::npos);
    EXPECT_NE(entryText.find("\nIcon=com.kestrel.SecureDrive\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(kSource / "packaging/com.kestrel.SecureDrive.svg"));
    EXPECT_NE(metaText.find("<launchable type=\"desktop-id\">com.kestrel.SecureDrive.desktop</launchable>"),
        std::string::npos);
    EXPECT_NE(
        metaText.find(std::string("<release version=\"") + app::ProgramReleaseText + "\""), std::string::npos)
        << "the AppStream data's newest release is not this build's version";
}

TEST(PackageVersion, IsTheProgramsVersion)
{
    const std::string changelog = readFile(kSource / "debian/changelog");
    EXPECT_EQ(changelog.rfind(std::string("kxra (") + app::ProgramReleaseText + ")", 0), 0u)
        << changelog.substr(0, changelog.find('\n'));
    EXPECT_STREQ(KXRA_PROJECT_VERSION, app::ProgramReleaseText);
}

} // namespace
} // namespace kxra::test
