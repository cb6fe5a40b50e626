#include "app/password_app.h"

#include "app/file_version.h"
#include "app/program_copy.h"
#include "app/run_mode.h"
#include "app/version.h"
#include "strings/message_ids.h"

#include <filesystem>

namespace kxra::app {

namespace {

constexpr unsigned StartPauseMs = 600;
constexpr unsigned MutexRetryMs = 500;
// The folders are named as the system writes them ("\\KXRA\\" on Windows): the path is shown
// in the copy failure message.
constexpr char Separator = static_cast<char>(std::filesystem::path::preferred_separator);

void createFolder(const std::string& path)
{
    std::error_code ignored; // a folder that cannot be made shows up as a failed copy
    std::filesystem::create_directories(path, ignored);
}

} // namespace

StartupResult RunStartup(
    ProgramState& state, platform::Platform& platform, UiPort& ui, const StartupRequest& request)
{
    state.RunMode = runModeFromProgramPath(request.argv0);
    if (state.RunMode == RunModeKind::ReduRuziMode)
        state.ProgramName = "reduruzi.exe";
    platform.clock.sleepMs(StartPauseMs);

    const char* mutexName = state.RunMode == RunModeKind::ReduRuziMode ? "KXRAAES_A" : "KXRAAES_M";
    state.InstanceMutex = platform.mutexes.tryCreate(mutexName);
    if (!state.InstanceMutex) {
        platform.clock.sleepMs(MutexRetryMs);
        state.InstanceMutex = platform.mutexes.tryCreate(mutexName);
        if (!state.InstanceMutex)
            return {}; // another instance of this mode runs: end silently
    }

    if (request.ownPath.empty()) {
        ui.showMessage(UiMessage { 0, {}, "Error: GetModuleFileName", "Error", MessageIcon::None });
        return {};
    }
    const std::string ownFolder = folderOf(request.ownPath);

    const auto dataHome = platform.folders.path(platform::SpecialFolder::ApplicationData);
    if (!dataHome || dataHome->empty()) {
        ui.showMessage(UiMessage { 0, {}, "Error:SHGetSpecialFolderPath", {}, MessageIcon::None });
        return {};
    }
    state.WorkFolder = *dataHome + Separator + "KXRA" + Separator;
    createFolder(state.WorkFolder);

    int version = 0;
    std::string versionText;
    if (GetMyFileVersion(ui, request.ownPath, &version, &versionText) != 1 || version <= 0)
        version = ProgramCompactVersion; // its messages were shown; this build's number serves
    state.InstanceFolder = state.WorkFolder + instanceFolderName(version);
    createFolder(state.InstanceFolder);

    if (sameFolderIgnoringCase(state.InstanceFolder, ownFolder)) {
        return { state.RunMode == RunModeKind::ReduRuziMode ? StartupOutcome::RunTrayDialog
                                                            : StartupOutcome::RunPasswordDialog,
            {} };
    }

    const std::string target = state.InstanceFolder + Separator + instanceProgramName(state.RunMode);
    if (copyProgram(request.ownPath, target) == CopyOutcome::Failed) {
        ui.showMessage(UiMessage { strings::msg::CopyFailed, { target }, {}, {}, MessageIcon::None });
        return {};
    }
    // Copied, or in use by a running copy (which is started again). Nothing waits for it.
    // The copy gets no share of the launcher's output streams: whoever waits for the
    // launcher to finish must not wait for the dialog too.
    platform.processes.start(platform::ProcessStart { target, {}, state.InstanceFolder, true });
    return { StartupOutcome::Ended, target };
}

} // namespace kxra::app
