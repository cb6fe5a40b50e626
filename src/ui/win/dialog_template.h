#pragma once

// Dialogs in the language the program speaks. A template given in Japanese as well names
// the Japanese dialog font, from which its dialog units come, so that its rectangles hold
// the Japanese texts; the English one names the Latin dialog font. Where the program's
// language has no template of its own, the system picks one.

#include <windows.h>

namespace kxra::ui::win {

// DialogBoxParamW with the template of the program's language.
INT_PTR runDialogInLanguage(int templateId, HWND owner, DLGPROC procedure, LPARAM parameter);

} // namespace kxra::ui::win
