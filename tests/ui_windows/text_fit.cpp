#include "ui_windows/text_fit.h"

#include "platform/win/win_text.h"
#include "ui_windows/dialog_driver.h"

#include <algorithm>
#include <cstring>

namespace kxra::test::win {

namespace {

INT_PTR CALLBACK quietProcedure(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

std::wstring className(HWND window)
{
    wchar_t name[64] {};
    GetClassNameW(window, name, 64);
    return name;
}

// The template's own style: DLGTEMPLATEEX has it after its signature, help id and
// extended style; DLGTEMPLATE starts with it.
DWORD templateStyle(const void* data)
{
    const auto* words = static_cast<const WORD*>(data);
    DWORD style = 0;
    if (words[0] == 1 && words[1] == 0xFFFF)
        std::memcpy(&style, words + 6, sizeof style);
    else
        std::memcpy(&style, words, sizeof style);
    return style;
}

BOOL CALLBACK addLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR list)
{
    reinterpret_cast<std::vector<LANGID>*>(list)->push_back(language);
    return TRUE;
}

BOOL CALLBACK addName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR list)
{
    if (IS_INTRESOURCE(name))
        reinterpret_cast<std::vector<int>*>(list)->push_back(
            static_cast<int>(reinterpret_cast<ULONG_PTR>(name)));
    return TRUE;
}

struct Needed {
    SIZE size {};
    SIZE room {};
    bool fits() const { return size.cx <= room.cx && size.cy <= room.cy; }
};

std::string describe(int id, const std::wstring& text, const Needed& n)
{
    return std::to_string(id) + " \"" + platform::win::narrow(text) + "\": needs " + std::to_string(n.size.cx)
        + "x" + std::to_string(n.size.cy) + ", has " + std::to_string(n.room.cx) + "x"
        + std::to_string(n.room.cy);
}

// Measures in the given font on a screen-compatible DC.
class Measure {
public:
    explicit Measure(HFONT font)
        : m_dc(CreateCompatibleDC(nullptr))
        , m_old(SelectObject(m_dc, font != nullptr ? font : GetStockObject(SYSTEM_FONT)))
    {
        GetTextMetricsW(m_dc, &m_metrics);
    }
    ~Measure()
    {
        SelectObject(m_dc, m_old);
        DeleteDC(m_dc);
    }
    Measure(const Measure&) = delete;
    Measure& operator=(const Measure&) = delete;

    // One line, '&' shown as the underline it makes unless noPrefix.
    SIZE line(const std::wstring& text, bool noPrefix) const
    {
        RECT r { 0, 0, 0, 0 };
        DrawTextW(m_dc, text.c_str(), static_cast<int>(text.size()), &r,
            DT_CALCRECT | DT_SINGLELINE | (noPrefix ? DT_NOPREFIX : 0));
        SIZE extent {};
        // GetTextExtentPoint32W for the width where no prefix changes the text.
        if (noPrefix || text.find(L'&') == std::wstring::npos)
            GetTextExtentPoint32W(m_dc, text.c_str(), static_cast<int>(text.size()), &extent);
        return SIZE { std::max(extent.cx, r.right), std::max<LONG>(r.bottom, m_metrics.tmHeight) };
    }
    // Wrapped at width as a static control wraps; a word wider than the width widens the
    // result, so it does not fit.
    SIZE wrapped(const std::wstring& text, int width, bool noPrefix) const
    {
        RECT r { 0, 0, width, 0 };
        DrawTextW(m_dc, text.c_str(), static_cast<int>(text.size()), &r,
            DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | (noPrefix ? DT_NOPREFIX : 0));
        // Wine breaks a word that is wider than the width inside it, Windows cuts it off:
        // either way it does not fit. Japanese text breaks between any two characters.
        auto breaks
            = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c >= 0x2E80; };
        LONG widest = r.right;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = start;
            while (end < text.size() && !breaks(text[end]))
                ++end;
            if (end > start) {
                SIZE word {};
                GetTextExtentPoint32W(m_dc, text.c_str() + start, static_cast<int>(end - start), &word);
                widest = std::max(widest, word.cx);
            }
            start = end + 1;
        }
        return SIZE { widest, r.bottom };
    }
    const TEXTMETRICW& metrics() const { return m_metrics; }

private:
    HDC m_dc;
    HGDIOBJ m_old;
    TEXTMETRICW m_metrics {};
};

RECT rectIn(HWND dialog, HWND control)
{
    RECT r {};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

bool shown(HWND control)
{
    return (GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

// The static's text, as drawn, against its room; its drawn rectangle (dialog coordinates)
// into drawn.
Needed staticText(HWND control, const std::wstring& text, const Measure& m, RECT* drawn)
{
    const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
    const bool noPrefix = (style & SS_NOPREFIX) != 0;
    RECT client {};
    GetClientRect(control, &client);
    Needed n;
    n.room = SIZE { client.right, client.bottom };
    const LONG_PTR type = style & SS_TYPEMASK;
    if (type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE)
        n.size = m.line(text, noPrefix);
    else
        n.size = m.wrapped(text, client.right, noPrefix);
    LONG left = 0;
    if (type == SS_CENTER)
        left = (client.right - n.size.cx) / 2;
    else if (type == SS_RIGHT)
        left = client.right - n.size.cx;
    *drawn = RECT { left, 0, left + n.size.cx, n.size.cy };
    return n;
}

enum class ButtonKind { Push, Box, Group, Other };

ButtonKind buttonKind(LONG_PTR style)
{
    switch (style & BS_TYPEMASK) {
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON:
        return ButtonKind::Push;
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        return ButtonKind::Box;
    case BS_GROUPBOX:
        return ButtonKind::Group;
    default:
        return ButtonKind::Other; // owner-drawn and the rest draw their own
    }
}

Needed buttonText(HWND control, const std::wstring& text, const Measure& m)
{
    const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
    RECT client {};
    GetClientRect(control, &client);
    SIZE room { client.right, client.bottom };
    switch (buttonKind(style)) {
    case ButtonKind::Box:
        // The box, and the gap of half a character before the text.
        room.cx -= GetSystemMetrics(SM_CXMENUCHECK) + m.metrics().tmAveCharWidth / 2;
        break;
    case ButtonKind::Group:
        room.cx -= 2 * 7; // the frame's corner and its gap on either side of the title
        break;
    default:
        // The frame's edge and the focus rectangle on either side.
        room.cx -= 2 * (GetSystemMetrics(SM_CXEDGE) + 1);
        room.cy -= 2;
        break;
    }
    Needed n;
    n.room = room;
    if ((style & BS_MULTILINE) != 0)
        n.size = m.wrapped(text, room.cx, false);
    else
        n.size = m.line(text, false);
    return n;
}

bool judgedStatic(LONG_PTR style)
{
    switch (style & SS_TYPEMASK) {
    case SS_LEFT:
    case SS_CENTER:
    case SS_RIGHT:
    case SS_LEFTNOWORDWRAP:
    case SS_SIMPLE:
        return true;
    default:
        return false; // icons, pictures, frames
    }
}

} // namespace

ModuleTemplates::ModuleTemplates(const std::wstring& programPath)
    : m_module(LoadLibraryExW(
        programPath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
{
    if (m_module == nullptr)
        return;
    m_frame
        = CreateWindowExW(0, L"#32770", L"", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
    std::vector<int> ids;
    EnumResourceNamesW(m_module, RT_DIALOG, &addName, reinterpret_cast<LONG_PTR>(&ids));
    for (int id : ids) {
        std::vector<LANGID> languages;
        EnumResourceLanguagesW(
            m_module, RT_DIALOG, MAKEINTRESOURCEW(id), &addLanguage, reinterpret_cast<LONG_PTR>(&languages));
        for (LANGID language : languages) {
            ModuleTemplate t { id, language, nullptr, {} };
            const HRSRC found = FindResourceExW(m_module, RT_DIALOG, MAKEINTRESOURCEW(id), language);
            const HGLOBAL loaded = found != nullptr ? LoadResource(m_module, found) : nullptr;
            const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
            if (data != nullptr) {
                const bool child = (templateStyle(data) & WS_CHILD) != 0;
                t.dialog = CreateDialogIndirectParamW(m_module, static_cast<LPCDLGTEMPLATEW>(data),
                    child ? m_frame : nullptr, &quietProcedure, 0);
            }
            if (t.dialog != nullptr)
                t.controlIds = childControlIds(t.dialog);
            m_templates.push_back(std::move(t));
        }
    }
}

ModuleTemplates::~ModuleTemplates()
{
    for (const ModuleTemplate& t : m_templates)
        if (t.dialog != nullptr)
            DestroyWindow(t.dialog);
    if (m_frame != nullptr)
        DestroyWindow(m_frame);
    if (m_module != nullptr)
        FreeLibrary(m_module);
}

const ModuleTemplate* ModuleTemplates::matching(HWND liveDialog, LANGID language) const
{
    std::vector<int> live = childControlIds(liveDialog);
    std::sort(live.begin(), live.end());
    const ModuleTemplate* best = nullptr;
    for (const ModuleTemplate& t : m_templates) {
        std::vector<int> ids = t.controlIds;
        std::sort(ids.begin(), ids.end());
        if (t.dialog == nullptr || ids != live)
            continue;
        if (PRIMARYLANGID(t.language) == PRIMARYLANGID(language))
            return &t;
        if (best == nullptr || PRIMARYLANGID(t.language) == LANG_NEUTRAL)
            best = &t;
    }
    return best;
}

std::vector<int> childControlIds(HWND dialog)
{
    std::vector<int> ids;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        ids.push_back(GetDlgCtrlID(child));
    return ids;
}

std::vector<std::string> clippedTexts(HWND dialog, HWND fontSource, Controls which)
{
    std::vector<std::string> out;
    for (HWND control = GetWindow(dialog, GW_CHILD); control != nullptr;
         control = GetWindow(control, GW_HWNDNEXT)) {
        if (which == Controls::Shown && !shown(control))
            continue;
        const std::wstring text = windowText(control);
        if (text.empty())
            continue;
        const int id = GetDlgCtrlID(control);
        const HWND fontOf = fontSource == dialog ? control : GetDlgItem(fontSource, id);
        const Measure measure(
            fontOf != nullptr ? reinterpret_cast<HFONT>(SendMessageW(fontOf, WM_GETFONT, 0, 0)) : nullptr);
        const std::wstring kind = className(control);
        const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
        if (_wcsicmp(kind.c_str(), L"Static") == 0 && judgedStatic(style)) {
            RECT drawn {};
            const Needed n = staticText(control, text, measure, &drawn);
            if (!n.fits()) {
                out.push_back(describe(id, text, n));
                continue;
            }
            if (which != Controls::Shown)
                continue;
            // Clear of every other shown control by a pixel.
            const RECT at = rectIn(dialog, control);
            const RECT box { at.left + drawn.left - 1, at.top + drawn.top - 1, at.left + drawn.right + 1,
                at.top + drawn.bottom + 1 };
            for (HWND other = GetWindow(dialog, GW_CHILD); other != nullptr;
                 other = GetWindow(other, GW_HWNDNEXT)) {
                if (other == control || !shown(other))
                    continue;
                const RECT occupied = rectIn(dialog, other);
                RECT overlap {};
                if (IntersectRect(&overlap, &box, &occupied))
                    out.push_back(
                        describe(id, text, n) + " and touches " + std::to_string(GetDlgCtrlID(other)));
            }
        } else if (_wcsicmp(kind.c_str(), L"Button") == 0 && buttonKind(style) != ButtonKind::Other) {
            const Needed n = buttonText(control, text, measure);
            if (!n.fits())
                out.push_back(describe(id, text, n));
        }
    }
    return out;
}

std::string clippedTitle(HWND window)
{
    const std::wstring title = windowText(window);
    if (title.empty())
        return {};
    NONCLIENTMETRICSW metrics {};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    const HFONT font = CreateFontIndirectW(&metrics.lfCaptionFont);
    SIZE needed {};
    {
        const Measure measure(font);
        needed = measure.line(title, true);
    }
    DeleteObject(font);

    RECT outer {};
    GetWindowRect(window, &outer);
    RECT client {};
    GetClientRect(window, &client);
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    const LONG frame = ((outer.right - outer.left) - client.right) / 2;
    LONG room = (outer.right - outer.left) - 2 * frame;
    const int button = GetSystemMetrics(SM_CXSIZE);
    if ((style & WS_SYSMENU) != 0) {
        room -= GetSystemMetrics(SM_CXSMICON) + 4; // the icon and its margins
        room -= button; // close
        if ((style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) != 0)
            room -= 2 * button; // minimise and maximise are drawn as a pair
    }
    room -= 4; // the text's margins
    if (needed.cx <= room)
        return {};
    return "title \"" + platform::win::narrow(title) + "\": needs " + std::to_string(needed.cx) + ", has "
        + std::to_string(room);
}

} // namespace kxra::test::win
