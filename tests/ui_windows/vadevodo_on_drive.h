#pragma once

// VADEVODO.exe under Wine on a virtual drive of its own, as the dialog tests drive it: a
// folder with the drive and its bus, the program started as a person starts it (the
// launcher relocates itself and starts its copy), the boxes the copy shows, and what the
// drive's pages and its bus entry say afterwards. The picture tests derive from it too.

#include "ui_windows/child_process.h"
#include "ui_windows/dialog_driver.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kxra::test::win {

class VadevodoOnDrive : public ::testing::Test {
protected:
    static constexpr DWORD AdmissionMs = 30000;
    static constexpr DWORD BoxMs = 15000;

    // folderPrefix names the test's temporary folder (<prefix>-<ticks>).
    explicit VadevodoOnDrive(std::wstring folderPrefix);
    // A failure's screen is saved as tests\ui_windows-failure.png; the copy is ended, the
    // file manager windows on the unit closed, the drive unplugged and the folder removed.
    void TearDown() override;

    // A new folder with an empty bus, named to the program in KXRA_VBUS; the program's
    // language is m_language where given, else the system's (English here).
    void makeFolder();
    // kxra-vdrive.exe with the arguments; it must succeed.
    void vdrive(const std::vector<std::wstring>& args);
    void createDrive(const std::filesystem::path& drive, const std::vector<std::wstring>& options);
    // m_drive (drive1 in the folder) made with the options and plugged.
    void makeDrive(const std::vector<std::wstring>& options);
    // VADEVODO.exe started as a person starts it; its dialog found, admission still running.
    void startProgram();
    // Admission has ended: the window grew from its start-up size.
    void waitForAdmission();
    // The copy has ended (within 20 s); its exit code.
    DWORD waitForCopyToEnd();
    void endCopy();
    // The program ended, the drive unplugged and the folder removed; a new folder made.
    void startOver();

    // Page number of the drive, as kxra-vdrive.exe inspect shows it: hex, or 512 bytes.
    std::string pageHex(int number);
    std::vector<int> pageBytes(int number);
    std::string inspect();
    std::string busEntry();
    bool unitOpen();
    // The file manager windows on the unit, also one that comes late; true when there was one.
    bool closeUnitFolderWindows();

    // The next box of the copy: its text (and caption, when given), answered.
    void expectBoxText(const std::string& text, const std::optional<std::string>& caption = std::nullopt,
        int answerId = IDOK);
    // The same with the table's text of stringId (0: any text).
    void expectBox(int stringId, const std::vector<std::string>& args = {}, int answerId = IDOK);
    // The next box's text contains part; answered with OK.
    void expectBoxSaying(const std::string& part);
    // Presses id until done() holds within waitMs of a press: a press while the last flow
    // still ends is not taken, and a person presses again.
    bool pressUntil(HWND window, int id, const std::function<bool()>& done, DWORD waitMs = 2000);
    // After the unlock the dialog is gone and the hidden monitor of the copy watches the
    // open unit (shown in the file manager when folderShown); its window's close request
    // closes the unit and ends the copy with 0.
    void expectMonitorThenClose(bool folderShown = true);

    // For the picture tests: false (the test skips) when KXRA_PICTURES names no folder.
    bool picturesWanted();
    void shoot(HWND window, const std::wstring& name);

    std::filesystem::path m_folder;
    std::filesystem::path m_drive;
    HWND m_dialog = nullptr;
    DWORD m_copy = 0;
    SIZE m_full {}; // the password dialog's full size, from its template
    std::wstring m_language;
    std::wstring m_pictures;

private:
    std::wstring m_folderPrefix;
};

} // namespace kxra::test::win
