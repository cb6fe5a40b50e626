#include "ui/win/win_previous_password_prompt.h"

#include "flows/password_block.h"
#include "platform/secure_memory.h"
#include "platform/win/win_text.h"
#include "strings/language.h"
#include "strings/message_ids.h"
#include "strings/string_table.h"
#include "ui/win/win_resources.h"

#include <vector>

namespace kxra::ui::win {

namespace {

// The text is wiped when the last holder lets it go.
struct WipingDeleter {
    void operator()(std::string* text) const
    {
        platform::secureWipe(*text);
        delete text;
    }
};

struct Prompt {
    std::shared_ptr<std::string> typed;
};

void setTexts(HWND window)
{
    const bool japanese = strings::currentLanguage() == strings::Language::Japanese;
    SetWindowTextW(window, platform::win::widen(japanese ? "以前のパスワード" : "Previous password").c_str());
    SetDlgItemTextW(window, KXRA_IDC_PREVIOUS_LABEL,
        platform::win::widen(japanese ? "中断した変更の前にこのドライブが持っていたパスワード:"
                                      : "The password this drive had before the interrupted change:")
            .c_str());
    SetDlgItemTextW(
        window, IDCANCEL, platform::win::widen(strings::text(strings::msg::CancelCaption)).c_str());
}

// The edit's text as UTF-8; the wide copy and the edit are cleared.
std::shared_ptr<std::string> takeText(HWND edit)
{
    const int length = GetWindowTextLengthW(edit);
    std::vector<wchar_t> buffer(static_cast<std::size_t>(length) + 1, L'\0');
    const int read = GetWindowTextW(edit, buffer.data(), length + 1);
    std::shared_ptr<std::string> text(new std::string(platform::win::narrow(
                                          std::wstring_view(buffer.data(), static_cast<std::size_t>(read)))),
        WipingDeleter {});
    SecureZeroMemory(buffer.data(), buffer.size() * sizeof(wchar_t));
    SetWindowTextW(edit, L"");
    return text;
}

INT_PTR CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        setTexts(window);
        SendDlgItemMessageW(
            window, KXRA_IDC_PREVIOUS_EDIT, EM_SETLIMITTEXT, static_cast<WPARAM>(flows::kPasswordChars), 0);
        SetFocus(GetDlgItem(window, KXRA_IDC_PREVIOUS_EDIT));
        return FALSE;
    }
    if (message == WM_CLOSE) {
        SetDlgItemTextW(window, KXRA_IDC_PREVIOUS_EDIT, L"");
        EndDialog(window, IDCANCEL);
        return TRUE;
    }
    auto* prompt = reinterpret_cast<Prompt*>(GetWindowLongPtrW(window, DWLP_USER));
    if (prompt == nullptr || message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED)
        return FALSE;
    const HWND edit = GetDlgItem(window, KXRA_IDC_PREVIOUS_EDIT);
    switch (LOWORD(wParam)) {
    case IDOK:
        prompt->typed = takeText(edit);
        EndDialog(window, IDOK);
        return TRUE;
    case IDCANCEL:
        SetWindowTextW(edit, L"");
        EndDialog(window, IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

std::shared_ptr<std::string> askPreviousPassword(HWND owner)
{
    Prompt prompt;
    const INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr),
        MAKEINTRESOURCEW(KXRA_IDD_PREVIOUS_PASSWORD), owner, &procedure, reinterpret_cast<LPARAM>(&prompt));
    if (result != IDOK)
        return nullptr;
    return prompt.typed;
}

} // namespace kxra::ui::win
