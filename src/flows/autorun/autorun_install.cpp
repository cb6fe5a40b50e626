#include "flows/autorun/autorun_install.h"

#include "app/file_version.h"
#include "app/program_copy.h"
#include "flows/flow_messages.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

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

} // namespace

std::optional<AutoRunPlaces> autoRunPlaces(platform::SpecialFolders& folders)
{
    const auto data = folders.path(platform::SpecialFolder::ApplicationData);
    const auto startup = folders.path(platform::SpecialFolder::Startup);
    if (!data || !startup || data->empty() || startup->empty())
        return std::nullopt;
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

AutoRunOutcome OnAutoRun(PasswordFlow& flow, OptionPanel& panel, const std::string& ownProgram,
    int& widthDelta, const std::function<void(int)>& folded)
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
    const auto places = autoRunPlaces(platform.folders);
    if (!places) {
        ui.showMessage(app::UiMessage { 0, {}, "Error:SHGetSpecialFolderPath", {}, app::MessageIcon::None });
        return AutoRunOutcome::Stopped;
    }
    if (exists(places->program) && exists(places->entry)) {
        int number = 0;
        std::string text;
        if (app::GetMyFileVersion(ui, places->program, &number, &text) == 1
            && number < kOldestCurrentAutoRunVersion) {
            showText(ui, 57538);
            return AutoRunOutcome::OlderInstalled;
        }
        showText(ui, 57467);
        return AutoRunOutcome::AlreadyInstalled;
    }
    if (!ui.askYesNo(app::UiMessage { 57461, {}, {}, {}, app::MessageIcon::Question })) {
        showText(ui, 57462);
        return AutoRunOutcome::Cancelled;
    }
    if (flow.drive.checkDriveIdentity(ui, true) != 1)
        return AutoRunOutcome::NotReady;
    if (ownProgram.empty()) {
        ui.showMessage(app::UiMessage { 0, {}, "Error: GetModuleFileName", "Error", app::MessageIcon::None });
        return AutoRunOutcome::Stopped;
    }
    const auto entry = autostartEntryText(places->program);
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(places->program).parent_path(), ignored);
    std::filesystem::create_directories(places->startupFolder, ignored);
    const app::CopyOutcome copied
        = entry ? app::copyProgram(ownProgram, places->program) : app::CopyOutcome::Failed;
    // A copy that runs right now (the resident program itself) is the program already.
    if (copied == app::CopyOutcome::Failed || !writeFileAtomically(places->entry, *entry)) {
        showText(ui, 57401, { flow.ctx.state.ProgramName });
        return AutoRunOutcome::Stopped;
    }
    platform.settings.writeInt("autorun", "use_autorun", 1);
    platform.settings.writeInt("autorun", "target", 1);
    showText(ui, 57463);
    platform.processes.start(platform::ProcessStart { places->program, {}, places->startupFolder, true });
    return AutoRunOutcome::Installed;
}

} // namespace kxra::flows
