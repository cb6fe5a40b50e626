// The resident program under Wine as Windows runs it: VADEVODO.exe copied into the
// user's Startup folder as reduruzi.exe and started from there (as at log-on); it
// relocates into the instance folder and runs the hidden tray window "Redu Ruzi". A
// virtual drive made by kxra-vdrive.exe, carrying VADEVODO.exe on its read-only
// management unit, is plugged: 3 s later the password tool's dialog shows for it, its
// process in the instance folder. A locked session, use_autorun 0 or another maker's
// device start nothing. The AutoRun button installs the copy and the tray menu's
// UnInstall removes it again; the settings dialog writes the registry.

#include "flows/control_ids.h"
#include "strings/message_ids.h"
#include "strings/string_format.h"
#include "ui_windows/child_process.h"
#include "ui_windows/dialog_driver.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <shlobj.h>
#include <wtsapi32.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <vector>

namespace kxra::test::win {
namespace {

namespace fs = std::filesystem;
namespace control = flows::control;
namespace msg = strings::msg;

constexpr DWORD StartMs = 20000;
constexpr DWORD BoxMs = 15000;
constexpr const wchar_t* SettingsKey = L"Software\\Kestrel\\ \\autorun";
constexpr int UseAutoRun = 1040;
constexpr int SoftwareGroup = 1041;
constexpr int ToolOnDrive = 1033;
constexpr int LiteManager = 1034;
constexpr int Manager = 1032;

fs::path startupFolder()
{
    wchar_t path[MAX_PATH] {};
    SHGetFolderPathW(nullptr, CSIDL_STARTUP | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

std::set<fs::path> listing(const fs::path& folder)
{
    std::set<fs::path> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        names.insert(entry.path().filename());
    return names;
}

std::optional<DWORD> setting(const wchar_t* name)
{
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, SettingsKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size)
        != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

void setSetting(const wchar_t* name, DWORD value)
{
    RegSetKeyValueW(HKEY_CURRENT_USER, SettingsKey, name, REG_DWORD, &value, sizeof value);
}

std::wstring imagePath(DWORD processId)
{
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (process == nullptr)
        return {};
    wchar_t path[MAX_PATH] {};
    DWORD size = MAX_PATH;
    QueryFullProcessImageNameW(process, 0, path, &size);
    CloseHandle(process);
    return path;
}

bool processEnds(DWORD processId, DWORD timeoutMs, DWORD* exitCode = nullptr)
{
    const HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (process == nullptr)
        return true;
    const bool ended = WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0;
    if (ended && exitCode != nullptr)
        GetExitCodeProcess(process, exitCode);
    CloseHandle(process);
    return ended;
}

// The next box of the process: its text is the table's; answered, and gone.
void expectBox(DWORD processId, int stringId, int answerId = IDOK)
{
    const auto box = waitForMessageBox(processId, BoxMs);
    ASSERT_TRUE(box.has_value()) << "no message box for " << stringId;
    EXPECT_EQ(box->text, strings::format(stringId, std::vector<std::string> {}));
    EXPECT_EQ(box->yesNo, answerId != IDOK);
    answer(*box, answerId);
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(box->window); }, BoxMs));
}

// The tray's hidden window.
HWND trayWindow()
{
    return FindWindowW(L"#32770", L"Redu Ruzi");
}

class TrayProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_startup = startupFolder();
        ASSERT_FALSE(m_startup.empty());
        ASSERT_EQ(trayWindow(), nullptr) << "a tray of another test still runs";
        ASSERT_FALSE(fs::exists(m_startup / L"reduruzi.exe")) << "the Startup folder holds a copy already";
        m_startupBefore = listing(m_startup);
        wchar_t temp[MAX_PATH] {};
        GetTempPathW(MAX_PATH, temp);
        m_folder = fs::path(temp) / (L"kxra-tray-" + std::to_wstring(GetTickCount64()));
        fs::create_directories(m_folder / L"vbus");
        SetEnvironmentVariableW(L"KXRA_VBUS", (m_folder / L"vbus").c_str());
        SetEnvironmentVariableW(L"LANG", m_language.empty() ? nullptr : m_language.c_str());
        RegDeleteTreeW(HKEY_CURRENT_USER, SettingsKey);
    }

    void TearDown() override
    {
        if (HasFailure())
            saveWindowPicture(GetDesktopWindow(), buildFolder() + L"tests\\ui_windows-tray-failure.png");
        endTool();
        if (const HWND tray = trayWindow()) {
            const DWORD process = processOf(tray);
            PostMessageW(tray, WM_COMMAND, 57665, 0); // Exit
            if (!processEnds(process, 10000))
                endProcessById(process);
        }
        unplug();
        std::error_code ignored;
        fs::remove(m_startup / L"reduruzi.exe", ignored);
        fs::remove_all(m_folder, ignored);
        RegDeleteTreeW(HKEY_CURRENT_USER, SettingsKey);
    }

    // A drive made with the options, not plugged yet, with VADEVODO.exe on its
    // management unit as the drives carry it.
    void makeDrive(const std::vector<std::wstring>& options = {})
    {
        m_drive = m_folder / (L"drive" + std::to_wstring(++m_drives));
        std::vector<std::wstring> create { L"create", m_drive.wstring(), L"--initial-password", L"Start-1234",
            L"--first-use", L"normal" };
        create.insert(create.end(), options.begin(), options.end());
        const Captured made = runCaptured(L"kxra-vdrive.exe", create);
        ASSERT_EQ(made.exitCode, 0) << made.output;
        fs::copy_file(buildFolder() + L"VADEVODO.exe", m_drive / L"manage" / L"VADEVODO.exe");
    }
    void plug()
    {
        const Captured plugged = runCaptured(L"kxra-vdrive.exe", { L"plug", m_drive.wstring() });
        ASSERT_EQ(plugged.exitCode, 0) << plugged.output;
    }
    void unplug()
    {
        if (!m_drive.empty())
            runCaptured(L"kxra-vdrive.exe", { L"unplug", m_drive.wstring() });
    }

    // As Windows starts it at log-on: the copy in the Startup folder, from that folder.
    // It relocates itself, and the relocated copy shows the tray.
    void startTrayFromStartupFolder()
    {
        // NUL as its streams, never the test's: ctest waits for every holder of its pipes.
        SECURITY_ATTRIBUTES inherit { sizeof(inherit), nullptr, TRUE };
        const HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
            FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
        STARTUPINFOW startup {};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = startup.hStdOutput = startup.hStdError = nul;
        PROCESS_INFORMATION info {};
        std::wstring line = L"\"" + (m_startup / L"reduruzi.exe").wstring() + L"\"";
        const BOOL started = CreateProcessW(
            nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, m_startup.c_str(), &startup, &info);
        CloseHandle(nul);
        ASSERT_TRUE(started);
        EXPECT_EQ(WaitForSingleObject(info.hProcess, StartMs), WAIT_OBJECT_0) << "the launcher ends";
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        awaitTray();
    }
    void awaitTray()
    {
        ASSERT_TRUE(waitUntil([&] { return (m_tray = trayWindow()) != nullptr; }, StartMs))
            << "no tray window";
        EXPECT_FALSE(IsWindowVisible(m_tray)) << "the tray's window never shows";
        m_trayProcess = processOf(m_tray);
        const fs::path image = imagePath(m_trayProcess);
        EXPECT_EQ(image.filename(), L"reduruzi.exe");
        EXPECT_NE(image.parent_path(), m_startup) << "the tray runs from its instance folder";
    }
    void installByCopy() { fs::copy_file(buildFolder() + L"VADEVODO.exe", m_startup / L"reduruzi.exe"); }

    HWND passwordDialog() { return findDialogWith({ control::Status, control::Password, control::Ok }); }
    void endTool()
    {
        if (const HWND dialog = passwordDialog())
            endProcessById(processOf(dialog));
    }

    fs::path m_startup;
    std::set<fs::path> m_startupBefore;
    fs::path m_folder;
    fs::path m_drive;
    int m_drives = 0;
    HWND m_tray = nullptr;
    DWORD m_trayProcess = 0;
    std::wstring m_language;
};

TEST_F(TrayProgram, PluggedDriveStartsThePasswordToolInTheInstanceFolderAfterTheTimer)
{
    installByCopy();
    startTrayFromStartupFolder();
    makeDrive();
    const auto plugged = std::chrono::steady_clock::now();
    plug();
    HWND dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = passwordDialog()) != nullptr; }, 30000))
        << "no password dialog was started";
    EXPECT_GE(std::chrono::steady_clock::now() - plugged, std::chrono::milliseconds(2900));
    // The drive's tool relocated itself: what shows the dialog runs beside the tray.
    const fs::path image = imagePath(processOf(dialog));
    EXPECT_EQ(image.parent_path(), fs::path(imagePath(m_trayProcess)).parent_path());
    EXPECT_EQ(image.filename(), L"VADEVODO.exe");
    // The dialog admitted this drive: its unlock layout.
    EXPECT_TRUE(waitUntil(
        [&] {
            return controlText(dialog, control::Title)
                == strings::format(msg::UnlockTitle, std::vector<std::string> { "1.80" });
        },
        30000));
    EXPECT_FALSE(fs::exists(m_drive / L"manage" / L"P")) << "the write probe left nothing";
    EXPECT_TRUE(IsWindow(m_tray)) << "the tray runs on";
}

// While Windows' new-hardware wizard (a window of class "NewDevClass" without a title) is
// open the launch waits; at the first tick after it closed it goes ahead.
TEST_F(TrayProgram, TheLaunchWaitsForTheNewHardwareWizard)
{
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"NewDevClass";
    RegisterClassW(&windowClass);
    HWND wizard = CreateWindowExW(
        0, L"NewDevClass", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(wizard, nullptr);
    installByCopy();
    startTrayFromStartupFolder();
    makeDrive();
    plug();
    // Two ticks pass with the wizard open (its messages served meanwhile).
    const ULONGLONG until = GetTickCount64() + 7000;
    while (GetTickCount64() < until) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        Sleep(50);
    }
    EXPECT_EQ(passwordDialog(), nullptr) << "started while the wizard was open";
    DestroyWindow(wizard);
    EXPECT_TRUE(waitUntil([&] { return passwordDialog() != nullptr; }, 15000)) << "not started after it";
    UnregisterClassW(L"NewDevClass", GetModuleHandleW(nullptr));
}

// One tray at a time: a second start ends silently and leaves the first one alone.
TEST_F(TrayProgram, ASecondStartEndsSilentlyWhileTheTrayRuns)
{
    installByCopy();
    startTrayFromStartupFolder();
    const HWND first = m_tray;
    startTrayFromStartupFolder(); // its launcher ends at the named mutex
    EXPECT_EQ(m_tray, first);
    Sleep(2000);
    int trays = 0;
    for (HWND window = nullptr;
         (window = FindWindowExW(nullptr, window, L"#32770", L"Redu Ruzi")) != nullptr;)
        ++trays;
    EXPECT_EQ(trays, 1);
    EXPECT_TRUE(IsWindow(first));
}

// Arrivals the tray lets pass: nothing starts within twice the timer, the tray runs on.
TEST_F(TrayProgram, LockedSessionAutoRunOffOrAnotherMakersDeviceStartNothing)
{
    struct Case {
        const char* name;
        DWORD useAutoRun;
        bool lockSession;
        std::vector<std::wstring> driveOptions;
    };
    const Case cases[] = {
        { "session locked", 1, true, {} },
        { "use_autorun 0", 0, false, {} },
        { "another maker's device", 1, false, { L"--vendor-id", L"0781" } },
    };
    installByCopy();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setSetting(L"use_autorun", c.useAutoRun);
        startTrayFromStartupFolder();
        if (c.lockSession)
            PostMessageW(m_tray, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0);
        makeDrive(c.driveOptions);
        plug();
        Sleep(6500);
        EXPECT_EQ(passwordDialog(), nullptr);
        EXPECT_TRUE(IsWindow(m_tray)) << "the tray runs on";
        endTool();
        unplug();
        PostMessageW(m_tray, WM_COMMAND, 57665, 0); // Exit
        DWORD code = 1;
        EXPECT_TRUE(processEnds(m_trayProcess, 10000, &code));
        EXPECT_EQ(code, 0u);
    }
}

// The menu opens by the icon's callback; the settings dialog writes on OK, not on Cancel.
TEST_F(TrayProgram, MenuAndSettingsDialogWriteTheRegistryOnOkOnly)
{
    installByCopy();
    startTrayFromStartupFolder();
    PostMessageW(m_tray, 1034, 1, WM_RBUTTONDOWN);
    HWND menuWindow = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (menuWindow = FindWindowW(L"#32768", nullptr)) != nullptr; }, BoxMs));
    // Its items live in the tray's process (Wine keeps a menu's items there): the picture
    // test shows them.
    PostMessageW(m_tray, WM_CANCELMODE, 0, 0);
    ASSERT_TRUE(waitUntil(
        [&] { return FindWindowW(L"#32768", nullptr) == nullptr || !IsWindowVisible(menuWindow); }, BoxMs));

    const std::string title = strings::format(msg::AutoRunSettingsTitle, std::vector<std::string> { "1.80" });
    for (const bool ok : { true, false }) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        PostMessageW(m_tray, WM_COMMAND, 40003, 0);
        const HWND settings
            = waitForDialogWith({ UseAutoRun, SoftwareGroup, ToolOnDrive, LiteManager, Manager }, BoxMs);
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(controlText(settings, 0), title);
        EXPECT_EQ(controlText(settings, UseAutoRun),
            strings::format(msg::UseAutoRunLabel, std::vector<std::string> {}));
        EXPECT_EQ(controlText(settings, ToolOnDrive),
            strings::format(msg::ToolNamesOnDrive, std::vector<std::string> {}));
        EXPECT_EQ(
            SendDlgItemMessageW(settings, UseAutoRun, BM_GETCHECK, 0, 0), ok ? BST_CHECKED : BST_UNCHECKED);
        EXPECT_EQ(SendDlgItemMessageW(settings, ToolOnDrive, BM_GETCHECK, 0, 0), BST_CHECKED);
        // The administrator programs are not installed here.
        EXPECT_FALSE(controlEnabled(settings, LiteManager));
        EXPECT_FALSE(controlEnabled(settings, Manager));
        SendDlgItemMessageW(settings, UseAutoRun, BM_CLICK, 0, 0);
        press(settings, ok ? IDOK : IDCANCEL);
        ASSERT_TRUE(waitUntil([&] { return !IsWindow(settings); }, BoxMs));
        EXPECT_EQ(setting(L"use_autorun"), std::optional<DWORD>(0)) << "off after OK, kept by Cancel";
        EXPECT_EQ(setting(L"target"), std::optional<DWORD>(1));
    }
}

// The AutoRun button of the password dialog installs; UnInstall of the tray removes.
TEST_F(TrayProgram, InstallFromTheOptionPanelThenUninstallLeavesTheStartupFolderAsBefore)
{
    makeDrive();
    plug();
    RunningProgram launcher;
    ASSERT_TRUE(launcher.start(L"VADEVODO.exe"));
    const HWND dialog = waitForDialogWith({ control::Status, control::Password, control::Ok }, 30000);
    ASSERT_NE(dialog, nullptr);
    const DWORD tool = processOf(dialog);
    // Option acts once the admission is done.
    bool opened = false;
    for (int tries = 0; tries < 10 && !opened; ++tries) {
        press(dialog, control::Option);
        opened = waitUntil([&] { return controlEnabled(dialog, control::AutoRun); }, 3000);
    }
    ASSERT_TRUE(opened) << "the Option panel did not open";
    press(dialog, control::AutoRun);
    expectBox(tool, msg::AutoRunInstallQuestion, IDYES);
    expectBox(tool, msg::AutoRunInstalled);
    EXPECT_TRUE(fs::exists(m_startup / L"reduruzi.exe"));
    EXPECT_EQ(listing(m_startup).size(), m_startupBefore.size() + 1) << "the copy and nothing else";
    EXPECT_EQ(setting(L"use_autorun"), std::optional<DWORD>(1));
    EXPECT_EQ(setting(L"target"), std::optional<DWORD>(1));
    awaitTray(); // the installed copy was started and runs the tray
    endProcessById(tool);

    PostMessageW(m_tray, WM_COMMAND, 40002, 0);
    expectBox(m_trayProcess, msg::AutoRunUninstallQuestion, IDYES);
    expectBox(m_trayProcess, msg::AutoRunUninstalled);
    DWORD code = 1;
    EXPECT_TRUE(processEnds(m_trayProcess, 10000, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(listing(m_startup), m_startupBefore);
    EXPECT_EQ(setting(L"use_autorun"), std::optional<DWORD>(1)) << "the settings stay";
}

// Pictures of the settings dialog and the tray's menu in both languages, for a person to
// look at: written only when KXRA_PICTURES names a folder (scripts/screenshots-windows).
class TrayPictures : public TrayProgram, public ::testing::WithParamInterface<const wchar_t*> {
protected:
    void SetUp() override
    {
        m_pictures = picturesFolder();
        if (m_pictures.empty())
            GTEST_SKIP() << "KXRA_PICTURES names no folder";
        m_language = GetParam();
        TrayProgram::SetUp();
    }
    void shoot(HWND window, const std::wstring& name)
    {
        EXPECT_TRUE(savePicture(window, m_pictures, L"tray", m_language, name));
    }
    std::wstring m_pictures;
};

TEST_P(TrayPictures, SettingsAndMenu)
{
    installByCopy();
    startTrayFromStartupFolder();
    PostMessageW(m_tray, WM_COMMAND, 40003, 0);
    const HWND settings = waitForDialogWith({ UseAutoRun, SoftwareGroup, ToolOnDrive }, BoxMs);
    ASSERT_NE(settings, nullptr);
    shoot(settings, L"settings");
    press(settings, IDCANCEL);
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(settings); }, BoxMs));
    // The menu where the icon sits in the taskbar's notification area.
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 40, GetSystemMetrics(SM_CYSCREEN) - 20);
    PostMessageW(m_tray, 1034, 1, WM_RBUTTONDOWN);
    ASSERT_TRUE(waitUntil([&] { return FindWindowW(L"#32768", nullptr) != nullptr; }, BoxMs));
    shoot(GetDesktopWindow(), L"menu");
    PostMessageW(m_tray, WM_CANCELMODE, 0, 0);
}

INSTANTIATE_TEST_SUITE_P(Languages, TrayPictures, ::testing::Values(L"en_US.UTF-8", L"ja_JP.UTF-8"));

} // namespace
} // namespace kxra::test::win
