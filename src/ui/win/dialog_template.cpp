#include "ui/win/dialog_template.h"

#include "strings/language.h"

namespace kxra::ui::win {

INT_PTR runDialogInLanguage(int templateId, HWND owner, DLGPROC procedure, LPARAM parameter)
{
    const HINSTANCE module = GetModuleHandleW(nullptr);
    const LANGID language = strings::currentLanguage() == strings::Language::Japanese
        ? MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT)
        : MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    const HRSRC found = FindResourceExW(module, RT_DIALOG, MAKEINTRESOURCEW(templateId), language);
    const HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    if (const void* data = loaded != nullptr ? LockResource(loaded) : nullptr)
        return DialogBoxIndirectParamW(
            module, static_cast<LPCDLGTEMPLATEW>(data), owner, procedure, parameter);
    return DialogBoxParamW(module, MAKEINTRESOURCEW(templateId), owner, procedure, parameter);
}

} // namespace kxra::ui::win
