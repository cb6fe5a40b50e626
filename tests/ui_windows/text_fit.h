#pragma once

// Whether each control's text fits its rectangle in the font the control draws in:
// static texts (wrapped where they wrap), push buttons, check boxes, radio buttons and
// group boxes, and whether the window's title fits its title bar. The dialog may belong
// to another process: its texts, styles and rectangles are read through the window
// manager, its fonts from a copy of its template made in this process.

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace kxra::test::win {

// Every dialog template of a program file, in each language it is given in, made into a
// hidden dialog of this process (a child template inside a hidden frame of its own).
struct ModuleTemplate {
    int id = 0;
    LANGID language = 0;
    HWND dialog = nullptr; // nullptr when the template could not be made into a dialog
    std::vector<int> controlIds; // in template order
};

class ModuleTemplates {
public:
    explicit ModuleTemplates(const std::wstring& programPath);
    ~ModuleTemplates();
    ModuleTemplates(const ModuleTemplates&) = delete;
    ModuleTemplates& operator=(const ModuleTemplates&) = delete;

    bool loaded() const { return m_module != nullptr; }
    const std::vector<ModuleTemplate>& all() const { return m_templates; }
    // The template a live dialog was made from: the one with the same control ids, in the
    // language asked for where the template has one, else its neutral or first one.
    const ModuleTemplate* matching(HWND liveDialog, LANGID language) const;

private:
    HMODULE m_module = nullptr;
    HWND m_frame = nullptr; // parent of child templates (property sheet pages)
    std::vector<ModuleTemplate> m_templates;
};

std::vector<int> childControlIds(HWND dialog);

enum class Controls { Shown, All };

// One line per control whose text does not fit: "<id> \"text\": needs WxH, has WxH". With
// Controls::Shown hidden controls are left out (a layout that shows them judges them) and a
// static's text must also stay clear of the other shown controls.
std::vector<std::string> clippedTexts(HWND dialog, HWND fontSource, Controls which);

// "" when the window's title fits its title bar (beside the icon and the caption buttons),
// else a line saying by how much it does not.
std::string clippedTitle(HWND window);

} // namespace kxra::test::win
