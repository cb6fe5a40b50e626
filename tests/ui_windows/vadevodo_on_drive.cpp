#include "ui_windows/vadevodo_on_drive.h"

#include "flows/control_ids.h"
#include "strings/string_format.h"
#include "ui/password/password_dialog_template.h"

#include <fstream>
#include <sstream>
#include <utility>

namespace kxra::test::win {

namespace control = flows::control;

VadevodoOnDrive::VadevodoOnDrive(std::wstring folderPrefix)
    : m_folderPrefix(std::move(folderPrefix))
{
}

void VadevodoOnDrive::TearDown()
{
    if (HasFailure()) // what the screen showed, for the failure's message
        saveWindowPicture(GetDesktopWindow(), buildFolder() + L"tests\\ui_windows-failure.png");
    endCopy();
    if (!m_drive.empty()) {
        // The unlock opened the unit's folder in the file manager.
        closeFolderWindows((m_drive / L"volume").wstring());
        runCaptured(L"kxra-vdrive.exe", { L"unplug", m_drive.wstring() });
    }
    SetEnvironmentVariableW(L"KXRA_TRACE", nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

void VadevodoOnDrive::makeFolder()
{
    wchar_t temp[MAX_PATH] {};
    GetTempPathW(MAX_PATH, temp);
    m_folder = std::filesystem::path(temp) / (m_folderPrefix + L"-" + std::to_wstring(GetTickCount64()));
    std::filesystem::create_directories(m_folder / L"vbus");
    SetEnvironmentVariableW(L"KXRA_VBUS", (m_folder / L"vbus").c_str());
    SetEnvironmentVariableW(L"LANG", m_language.empty() ? nullptr : m_language.c_str());
}

void VadevodoOnDrive::vdrive(const std::vector<std::wstring>& args)
{
    const Captured run = runCaptured(L"kxra-vdrive.exe", args);
    ASSERT_EQ(run.exitCode, 0) << run.output;
}

void VadevodoOnDrive::createDrive(
    const std::filesystem::path& drive, const std::vector<std::wstring>& options)
{
    std::vector<std::wstring> create { L"create", drive.wstring() };
    create.insert(create.end(), options.begin(), options.end());
    vdrive(create);
}

void VadevodoOnDrive::makeDrive(const std::vector<std::wstring>& options)
{
    if (m_folder.empty())
        makeFolder();
    m_drive = m_folder / L"drive1";
    ASSERT_NO_FATAL_FAILURE(createDrive(m_drive, options));
    vdrive({ L"plug", m_drive.wstring() });
}

void VadevodoOnDrive::startProgram()
{
    RunningProgram launcher;
    ASSERT_TRUE(launcher.start(L"VADEVODO.exe"));
    DWORD code = 1;
    ASSERT_TRUE(launcher.waitExit(20000, &code));
    EXPECT_EQ(code, 0u) << "the launcher copies itself, starts the copy and ends";
    m_dialog = waitForDialogWith({ control::Status, control::Password, control::Ok }, AdmissionMs);
    ASSERT_NE(m_dialog, nullptr) << "no password dialog (the screen: tests\\ui_windows-failure.png)";
    m_copy = processOf(m_dialog);
    const TemplateDialog full(buildFolder() + L"VADEVODO.exe", 102);
    ASSERT_NE(full.window(), nullptr);
    m_full = full.windowSize();
}

void VadevodoOnDrive::waitForAdmission()
{
    ASSERT_TRUE(
        waitUntil([&] { return windowSize(m_dialog).cy > ui::compactHeight(m_full.cy); }, AdmissionMs))
        << "admission did not end; status: " << controlText(m_dialog, control::Status);
}

DWORD VadevodoOnDrive::waitForCopyToEnd()
{
    DWORD code = 1;
    const HANDLE handle = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, m_copy);
    EXPECT_NE(handle, nullptr) << "no process " << m_copy;
    if (handle != nullptr) {
        EXPECT_EQ(WaitForSingleObject(handle, 20000), WAIT_OBJECT_0) << "the program did not end";
        GetExitCodeProcess(handle, &code);
        CloseHandle(handle);
    }
    m_copy = 0;
    return code;
}

void VadevodoOnDrive::endCopy()
{
    if (m_copy != 0)
        endProcessById(m_copy);
    m_copy = 0;
}

void VadevodoOnDrive::startOver()
{
    endCopy();
    runCaptured(L"kxra-vdrive.exe", { L"unplug", m_drive.wstring() });
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
    makeFolder();
}

std::string VadevodoOnDrive::pageHex(int number)
{
    const Captured shown = runCaptured(
        L"kxra-vdrive.exe", { L"inspect", m_drive.wstring(), L"--page", std::to_wstring(number) });
    EXPECT_EQ(shown.exitCode, 0) << shown.output;
    return shown.output.substr(0, 1024);
}

std::vector<int> VadevodoOnDrive::pageBytes(int number)
{
    const std::string hex = pageHex(number);
    std::vector<int> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
    EXPECT_EQ(bytes.size(), 512u);
    bytes.resize(512);
    return bytes;
}

std::string VadevodoOnDrive::inspect()
{
    const Captured shown = runCaptured(L"kxra-vdrive.exe", { L"inspect", m_drive.wstring() });
    EXPECT_EQ(shown.exitCode, 0) << shown.output;
    return shown.output;
}

std::string VadevodoOnDrive::busEntry()
{
    for (const auto& entry : std::filesystem::directory_iterator(m_folder / L"vbus")) {
        std::ifstream file(entry.path());
        std::stringstream content;
        content << file.rdbuf();
        return content.str();
    }
    return {};
}

bool VadevodoOnDrive::unitOpen()
{
    return busEntry().find("volume=open") != std::string::npos;
}

bool VadevodoOnDrive::closeUnitFolderWindows()
{
    return closeFolderWindows((m_drive / L"volume").wstring(), 20000);
}

void VadevodoOnDrive::expectMonitorThenClose(bool folderShown)
{
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(m_dialog) || !IsWindowVisible(m_dialog); }, AdmissionMs));
    HWND monitor = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (monitor = FindWindowW(nullptr, L"QVX7-PKDmonitor")) != nullptr; }, AdmissionMs));
    EXPECT_EQ(processOf(monitor), m_copy);
    EXPECT_TRUE(unitOpen()) << busEntry();
    const bool shown = closeUnitFolderWindows();
    if (folderShown) {
        EXPECT_TRUE(shown) << "the open unit is shown in the file manager";
    }
    PostMessageW(monitor, WM_CLOSE, 0, 0);
    EXPECT_EQ(waitForCopyToEnd(), 0u);
    EXPECT_FALSE(unitOpen()) << busEntry();
}

void VadevodoOnDrive::expectBoxText(
    const std::string& text, const std::optional<std::string>& caption, int answerId)
{
    const auto box = waitForMessageBox(m_copy, BoxMs);
    ASSERT_TRUE(box.has_value()) << "no message box for: " << text;
    if (!text.empty()) {
        EXPECT_EQ(box->text, text);
    }
    if (caption) {
        EXPECT_EQ(box->caption, *caption);
    }
    answer(*box, answerId);
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(box->window); }, BoxMs));
}

void VadevodoOnDrive::expectBox(int stringId, const std::vector<std::string>& args, int answerId)
{
    expectBoxText(stringId == 0 ? std::string() : strings::format(stringId, args), std::nullopt, answerId);
}

void VadevodoOnDrive::expectBoxSaying(const std::string& part)
{
    const auto box = waitForMessageBox(m_copy, BoxMs);
    ASSERT_TRUE(box.has_value()) << "no message box saying: " << part;
    EXPECT_NE(box->text.find(part), std::string::npos) << box->text;
    answer(*box, IDOK);
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(box->window); }, BoxMs));
}

bool VadevodoOnDrive::pressUntil(HWND window, int id, const std::function<bool()>& done, DWORD waitMs)
{
    for (int tries = 0; tries < 5; ++tries) {
        press(window, id);
        if (waitUntil(done, waitMs))
            return true;
    }
    return false;
}

bool VadevodoOnDrive::picturesWanted()
{
    m_pictures = picturesFolder();
    return !m_pictures.empty();
}

void VadevodoOnDrive::shoot(HWND window, const std::wstring& name)
{
    EXPECT_TRUE(savePicture(window, m_pictures, L"vadevodo", m_language, name));
}

} // namespace kxra::test::win
