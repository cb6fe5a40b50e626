#include "ui/win/win_ui_port.h"

#include "platform/win/win_text.h"
#include "strings/string_format.h"

#include <commdlg.h>

#include <vector>

namespace kxra::ui::win {

using platform::win::narrow;
using platform::win::widen;

UINT messageBoxStyle(const app::UiMessage& message, bool question)
{
    UINT style = question ? MB_YESNO : MB_OK;
    switch (message.icon) {
    case app::MessageIcon::Exclamation:
        style |= MB_ICONEXCLAMATION;
        // The warning questions are the ones that delete (a format, an AutoLogin entry):
        // Enter must not say yes to them.
        if (question)
            style |= MB_DEFBUTTON2;
        break;
    case app::MessageIcon::Information:
        style |= MB_ICONINFORMATION;
        break;
    case app::MessageIcon::Error:
        style |= MB_ICONERROR;
        break;
    case app::MessageIcon::Question:
        style |= MB_ICONQUESTION;
        break;
    case app::MessageIcon::None:
        break;
    }
    return style;
}

std::string messageText(const app::UiMessage& message)
{
    return message.text.empty() ? strings::format(message.stringId, message.args) : message.text;
}

void WinUiPort::setWindow(HWND window)
{
    m_window = window;
    m_windowThread = window != nullptr ? GetWindowThreadProcessId(window, nullptr) : 0;
}

void WinUiPort::runSent(LPARAM job)
{
    (*reinterpret_cast<const std::function<void()>*>(job))();
}

void WinUiPort::onWindowThread(const std::function<void()>& job)
{
    const HWND window = m_window.load();
    if (window == nullptr || GetCurrentThreadId() == m_windowThread.load() || !IsWindow(window)) {
        job();
        return;
    }
    SendMessageW(window, kRunOnWindowThread, 0, reinterpret_cast<LPARAM>(&job));
}

HWND WinUiPort::control(int controlId) const
{
    const HWND window = m_window.load();
    if (window == nullptr)
        return nullptr;
    return controlId == 0 ? window : GetDlgItem(window, controlId);
}

bool WinUiPort::showBox(const app::UiMessage& message, bool question)
{
    bool answer = false;
    onWindowThread([&] {
        if (m_shuttingDown)
            return;
        const std::wstring text = widen(messageText(message));
        const std::wstring caption = widen(message.caption);
        const HWND owner = m_window.load();
        UINT style = messageBoxStyle(message, question);
        if (owner == nullptr)
            style |= MB_SETFOREGROUND;
        answer = MessageBoxW(owner, text.c_str(), caption.c_str(), style) == IDYES;
    });
    return question && answer;
}

void WinUiPort::showMessage(const app::UiMessage& message)
{
    showBox(message, false);
}

bool WinUiPort::askYesNo(const app::UiMessage& message)
{
    return showBox(message, true);
}

std::optional<std::string> WinUiPort::askSaveFileName(
    const std::string& suggestedName, const std::string& extension)
{
    std::optional<std::string> chosen;
    onWindowThread([&] {
        if (m_shuttingDown)
            return;
        std::vector<wchar_t> name(MAX_PATH * 2, L'\0');
        const std::wstring suggested = widen(suggestedName);
        suggested.copy(name.data(), std::min(suggested.size(), name.size() - 1));
        const std::wstring ext = widen(extension);
        // "pwd Files (*.pwd)\0*.pwd\0All Files (*.*)\0*.*\0\0"
        std::wstring filter = ext + L" Files (*." + ext + L")" + L'\0' + L"*." + ext + L'\0'
            + L"All Files (*.*)" + L'\0' + L"*.*" + L'\0';
        OPENFILENAMEW dialog {};
        dialog.lStructSize = sizeof(dialog);
        dialog.hwndOwner = m_window.load();
        dialog.lpstrFilter = filter.c_str();
        dialog.lpstrFile = name.data();
        dialog.nMaxFile = static_cast<DWORD>(name.size());
        dialog.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
        // A bare name (no desktop folder was found) starts in the root of drive C.
        if (suggested.find_first_of(L"\\/") == std::wstring::npos)
            dialog.lpstrInitialDir = L"C:\\";
        dialog.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
        if (GetSaveFileNameW(&dialog))
            chosen = narrow(name.data());
        SecureZeroMemory(name.data(), name.size() * sizeof(wchar_t));
    });
    return chosen;
}

void WinUiPort::setControlText(int controlId, const std::string& text)
{
    onWindowThread([&] {
        if (const HWND handle = control(controlId))
            SetWindowTextW(handle, widen(text).c_str());
    });
}

void WinUiPort::setControlVisible(int controlId, bool visible)
{
    onWindowThread([&] {
        if (const HWND handle = control(controlId); handle != nullptr && controlId != 0)
            ShowWindow(handle, visible ? SW_SHOWNA : SW_HIDE);
    });
}

void WinUiPort::setControlEnabled(int controlId, bool enabled)
{
    onWindowThread([&] {
        if (const HWND handle = control(controlId))
            EnableWindow(handle, enabled ? TRUE : FALSE);
    });
}

void WinUiPort::setFocus(int controlId)
{
    onWindowThread([&] {
        const HWND handle = control(controlId);
        if (handle == nullptr)
            return;
        // Through the dialog manager, so that the default button follows the focus.
        if (const HWND window = m_window.load(); window != nullptr && handle != window)
            SendMessageW(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(handle), TRUE);
        else
            SetFocus(handle);
    });
}

std::string WinUiPort::controlText(int controlId)
{
    std::string text;
    onWindowThread([&] {
        const HWND handle = control(controlId);
        if (handle == nullptr)
            return;
        const int length = GetWindowTextLengthW(handle);
        std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1, L'\0');
        const int read = GetWindowTextW(handle, buffer.data(), length + 1);
        text = narrow(std::wstring_view(buffer.data(), static_cast<std::size_t>(read)));
        // The edits hold passwords: the wide copy goes as soon as it is narrowed.
        SecureZeroMemory(buffer.data(), buffer.size() * sizeof(wchar_t));
    });
    return text;
}

void WinUiPort::endProcess(int exitCode)
{
    if (m_ended.exchange(true))
        return;
    m_endCode = exitCode;
    onWindowThread([&] {
        if (m_endHandler) {
            m_endHandler(exitCode);
            return;
        }
        if (const HWND window = m_window.load(); window != nullptr && IsWindow(window))
            EndDialog(window, 0);
    });
}

std::optional<int> WinUiPort::endedWith() const
{
    if (!m_ended)
        return std::nullopt;
    return m_endCode.load();
}

} // namespace kxra::ui::win
