#include "flows/autorun/autorun_install.h"

#include "app/file_version.h"
#include "app/program_copy.h"
#include "flows/flow_messages.h"
#include "strings/message_ids.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace kxra::flows {

namespace {

bool hasControlCharacter(const std::string& text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

// A value of type string in a desktop entry: backslashes doubled.
std::string entryString(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// The program as one quoted argument of Exec: ", `, $ and \ escaped inside the quotes,
// % doubled (field codes), then escaped once more as a string value.
std::string execArgument(const std::string& program)
{
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return entryString(quoted);
}

bool writeFileAtomically(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool exists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// A string value of a desktop entry read back: \s \n \t \r \\ as the format escapes them.
std::string unescapedEntryString(const std::string& value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char next = value[++i];
        out += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
    }
    return out;
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The program an existing entry starts: its TryExec; an entry without one (written by
// hand) counts as starting the copy in the data folder.
std::string entryTarget(const AutoRunPlaces& places)
{
    return autostartEntryProgram(readText(places.entry)).value_or(places.program);
}

// The installed program, when what starts it at log-on is in place.
std::optional<std::string> installedResident(const AutoRunPlaces& places)
{
    if (places.entry.empty())
        return exists(places.program) ? std::optional(places.program) : std::nullopt;
    if (exists(places.entry) && exists(entryTarget(places)))
        return entryTarget(places);
    return std::nullopt;
}

} // namespace

std::optional<AutoRunPlaces> autoRunPlaces(platform::SpecialFolders& folders, AutostartKind kind)
{
    const auto data = folders.path(platform::SpecialFolder::ApplicationData);
    const auto startup = folders.path(platform::SpecialFolder::Startup);
    if (!data || !startup || data->empty() || startup->empty())
        return std::nullopt;
    if (kind == AutostartKind::StartupCopy)
        return AutoRunPlaces { (std::filesystem::path(*startup) / kResidentProgramName).string(), {},
            *startup };
    return AutoRunPlaces { *data + "/KXRA/" + kResidentProgramName, *startup + "/" + kAutostartEntryName,
        *startup };
}

std::optional<std::string> autostartEntryText(const std::string& program)
{
    if (program.empty() || hasControlCharacter(program))
        return std::nullopt;
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Kestrel Software-AutoRun\n"
           "Comment=Starts the Kestrel password tool when a Kestrel drive is attached\n"
           "Exec="
        + execArgument(program)
        + "\n"
          "TryExec="
        + entryString(program)
        + "\n"
          "Terminal=false\n"
          "NoDisplay=true\n"
          "X-GNOME-Autostart-enabled=true\n";
}

std::optional<std::string> autostartEntryProgram(const std::string& entryText)
{
    std::size_t at = 0;
    while (at < entryText.size()) {
        std::size_t end = entryText.find('\n', at);
        if (end == std::string::npos)
            end = entryText.size();
        const std::string line = entryText.substr(at, end - at);
        at = end + 1;
        constexpr std::string_view Key = "TryExec=";
        if (line.rfind(Key, 0) == 0 && line.size() > Key.size())
            return unescapedEntryString(line.substr(Key.size()));
    }
    return std::nullopt;
}

std::optional<std::string> installedPackageResident(const std::string& packaged)
{
    if (packaged.empty())
        return std::nullopt;
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(packaged, error); // through the package's link
    if (error || !fs::is_regular_file(status)
        || (status.permissions() & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec))
            == fs::perms::none)
        return std::nullopt;
    return packaged;
}

AutoRunOutcome OnAutoRun(PasswordFlow& flow, OptionPanel& panel, const std::string& ownProgram,
    const std::string& packagedResident, int& widthDelta, const std::function<void(int)>& folded,
    AutostartKind kind)
{
    widthDelta = 0;
    auto& ui = flow.ctx.ui;
    auto& platform = flow.ctx.platform;
    if (flow.drive.checkDriveIdentity(ui, true) != 1)
        return AutoRunOutcome::NotReady;
    if (panel.open)
        widthDelta = OnOption(flow, panel).widthDelta;
    // The window narrows before any box of the install shows, as for the User Format.
    if (folded) {
        folded(widthDelta);
        widthDelta = 0;
    }
    const auto places = autoRunPlaces(platform.folders, kind);
    if (!places) {
        ui.showMessage(app::UiMessage { 0, {}, "Error:SHGetSpecialFolderPath", {}, app::MessageIcon::None });
        return AutoRunOutcome::Stopped;
    }
    if (const auto installed = installedResident(*places)) {
        int number = 0;
        std::string text;
        if (app::GetMyFileVersion(ui, *installed, &number, &text) == 1
            && number < kOldestCurrentAutoRunVersion) {
            showText(ui, strings::msg::OlderAutoRunInstalled);
            return AutoRunOutcome::OlderInstalled;
        }
        showText(ui, strings::msg::AutoRunAlreadyInstalled);
        return AutoRunOutcome::AlreadyInstalled;
    }
    if (!ui.askYesNo(app::UiMessage {
            strings::msg::AutoRunInstallQuestion, {}, {}, {}, app::MessageIcon::Question })) {
        showText(ui, strings::msg::AutoRunInstallCancelled);
        return AutoRunOutcome::Cancelled;
    }
    if (flow.drive.checkDriveIdentity(ui, true) != 1)
        return AutoRunOutcome::NotReady;
    if (ownProgram.empty()) {
        ui.showMessage(app::UiMessage { 0, {}, "Error: GetModuleFileName", "Error", app::MessageIcon::None });
        return AutoRunOutcome::Stopped;
    }
    // The package's program is kept up to date by the system; only without it is the
    // running program copied into the data folder.
    const auto packaged = installedPackageResident(packagedResident);
    const std::string resident = packaged.value_or(places->program);
    // A Startup-folder copy needs no entry: the system starts the file itself.
    const auto entry = places->entry.empty() ? std::optional<std::string>("") : autostartEntryText(resident);
    std::error_code ignored;
    if (!packaged)
        std::filesystem::create_directories(std::filesystem::path(places->program).parent_path(), ignored);
    std::filesystem::create_directories(places->startupFolder, ignored);
    const app::CopyOutcome copied = !entry ? app::CopyOutcome::Failed
        : packaged                         ? app::CopyOutcome::Copied
                                           : app::copyProgram(ownProgram, places->program);
    // A copy that runs right now (the resident program itself) is the program already.
    if (copied == app::CopyOutcome::Failed
        || (!places->entry.empty() && !writeFileAtomically(places->entry, *entry))) {
        showText(ui, strings::msg::CopyFailed, { flow.ctx.state.ProgramName });
        return AutoRunOutcome::Stopped;
    }
    platform.settings.writeInt("autorun", "use_autorun", 1);
    platform.settings.writeInt("autorun", "target", 1);
    showText(ui, strings::msg::AutoRunInstalled);
    platform.processes.start(platform::ProcessStart { resident, {}, places->startupFolder, true });
    return AutoRunOutcome::Installed;
}

} // namespace kxra::flows
