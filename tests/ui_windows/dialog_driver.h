#pragma once

// Drives the dialogs of another process the way a person would, but by the controls'
// numeric ids: finds a dialog by the ids it carries, types into edits, presses buttons
// (WM_COMMAND with the id, never a position on the screen), reads and answers message
// boxes, and saves a picture of a window.

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

namespace kxra::test::win {

// Polls until check() holds or timeoutMs passed.
bool waitUntil(const std::function<bool()>& check, DWORD timeoutMs);

// A visible top-level dialog (class #32770) that has every control id given.
HWND findDialogWith(std::initializer_list<int> controlIds);
// The same, waited for.
HWND waitForDialogWith(std::initializer_list<int> controlIds, DWORD timeoutMs);

bool controlVisible(HWND dialog, int id);
bool controlEnabled(HWND dialog, int id);
std::string controlText(HWND dialog, int id); // UTF-8
// A window's text, asked of its owner (WM_GETTEXT is marshalled between processes).
std::wstring windowText(HWND window);
void typeText(HWND dialog, int id, const std::wstring& text);
// WM_COMMAND BN_CLICKED for the id, posted (the dialog's answer may be a modal box).
void press(HWND dialog, int id);

struct MessageBoxSeen {
    HWND window = nullptr;
    std::string caption;
    std::string text;
    bool yesNo = false; // has Yes and No
    int defaultId = 0; // the default button (IDOK, IDYES, IDNO)
};
// A message box owned by a window of the process (or any process when 0).
std::optional<MessageBoxSeen> findMessageBox(DWORD processId);
std::optional<MessageBoxSeen> waitForMessageBox(DWORD processId, DWORD timeoutMs);
// Answers the box with IDOK, IDYES or IDNO.
void answer(const MessageBoxSeen& box, int buttonId);

// The window as the screen shows it, into a PNG file; false when it cannot be written.
bool saveWindowPicture(HWND window, const std::wstring& pngPath);

// The folder scripts/screenshots-windows names in KXRA_PICTURES for pictures a person
// looks at; empty when none is named (the picture tests then skip).
std::wstring picturesFolder();

// The window after its last paint as FOLDER\PREFIX-LL-NAME.png, LL the language's first
// two letters.
bool savePicture(HWND window, const std::wstring& folder, const std::wstring& prefix,
    const std::wstring& language, const std::wstring& name);

DWORD processOf(HWND window);

// Closes the file manager windows the program opened on a folder (titled by the folder's
// path or its name), waiting up to waitMs for the first and a few seconds for a late one
// after each, and ends their processes: under Wine they would outlive the test holding its
// output pipes. True when one was there.
bool closeFolderWindows(const std::wstring& folder, DWORD waitMs = 0);

// A dialog template of a program file, made into a hidden dialog of this process (the same
// font and system metrics as the program's own); destroyed with the object.
class TemplateDialog {
public:
    TemplateDialog(const std::wstring& programPath, int dialogId);
    ~TemplateDialog();
    TemplateDialog(const TemplateDialog&) = delete;
    TemplateDialog& operator=(const TemplateDialog&) = delete;
    HWND window() const { return m_window; }
    SIZE windowSize() const;

private:
    HMODULE m_module = nullptr;
    HWND m_window = nullptr;
};

SIZE windowSize(HWND window);

} // namespace kxra::test::win
