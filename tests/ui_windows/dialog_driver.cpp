#include "ui_windows/dialog_driver.h"

#include <cstdint>
#include <fstream>
#include <vector>

namespace kxra::test::win {

namespace {

constexpr int MessageTextId = 0xFFFF; // the text of a system message box

std::string utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(
        CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(
        CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

bool isDialog(HWND window)
{
    wchar_t name[16] {};
    GetClassNameW(window, name, 16);
    return std::wstring(name) == L"#32770" && IsWindowVisible(window);
}

struct Search {
    std::function<bool(HWND)> match;
    HWND found = nullptr;
};

BOOL CALLBACK visit(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<Search*>(context);
    if (search->match(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND findTopLevel(const std::function<bool(HWND)>& match)
{
    Search search { match };
    EnumWindows(&visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// PNG without compression: stored deflate blocks, as any reader takes them.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0)
{
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBig32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data)
{
    putBig32(png, static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    putBig32(png, crc32(body.data(), body.size()));
}

std::vector<std::uint8_t> encodePng(int width, int height, const std::vector<std::uint8_t>& rgbRows)
{
    std::vector<std::uint8_t> png = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    std::vector<std::uint8_t> header;
    putBig32(header, static_cast<std::uint32_t>(width));
    putBig32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), { 8, 2, 0, 0, 0 }); // 8-bit RGB
    chunk(png, "IHDR", header);
    std::vector<std::uint8_t> z = { 0x78, 0x01 };
    std::uint32_t a = 1, b = 0;
    for (std::size_t at = 0; at < rgbRows.size() || at == 0;) {
        const std::size_t size = std::min<std::size_t>(65535, rgbRows.size() - at);
        const bool last = at + size >= rgbRows.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<std::uint8_t>(size));
        z.push_back(static_cast<std::uint8_t>(size >> 8));
        z.push_back(static_cast<std::uint8_t>(~size));
        z.push_back(static_cast<std::uint8_t>(~size >> 8));
        for (std::size_t i = at; i < at + size; ++i) {
            z.push_back(rgbRows[i]);
            a = (a + rgbRows[i]) % 65521;
            b = (b + a) % 65521;
        }
        at += size;
        if (last)
            break;
    }
    putBig32(z, (b << 16) | a);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    return png;
}

} // namespace

std::wstring windowText(HWND window)
{
    // WM_GETTEXT is marshalled between processes; GetWindowTextW would not ask the owner.
    const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const auto read = SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(read));
    return text;
}

bool waitUntil(const std::function<bool()>& check, DWORD timeoutMs)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        if (check())
            return true;
        if (GetTickCount64() > deadline)
            return false;
        Sleep(50);
    }
}

DWORD processOf(HWND window)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process;
}

HWND findDialogWith(std::initializer_list<int> controlIds)
{
    return findTopLevel([&](HWND window) {
        if (!isDialog(window))
            return false;
        for (int id : controlIds) {
            if (GetDlgItem(window, id) == nullptr)
                return false;
        }
        return true;
    });
}

HWND waitForDialogWith(std::initializer_list<int> controlIds, DWORD timeoutMs)
{
    HWND found = nullptr;
    waitUntil([&] { return (found = findDialogWith(controlIds)) != nullptr; }, timeoutMs);
    return found;
}

bool controlVisible(HWND dialog, int id)
{
    const HWND control = GetDlgItem(dialog, id);
    return control != nullptr && IsWindowVisible(control);
}

bool controlEnabled(HWND dialog, int id)
{
    const HWND control = GetDlgItem(dialog, id);
    return control != nullptr && IsWindowEnabled(control);
}

std::string controlText(HWND dialog, int id)
{
    const HWND control = id == 0 ? dialog : GetDlgItem(dialog, id);
    return control != nullptr ? utf8(windowText(control)) : std::string();
}

void typeText(HWND dialog, int id, const std::wstring& text)
{
    SendMessageW(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void press(HWND dialog, int id)
{
    PostMessageW(
        dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

std::optional<MessageBoxSeen> findMessageBox(DWORD processId)
{
    const HWND box = findTopLevel([&](HWND window) {
        return isDialog(window) && GetDlgItem(window, MessageTextId) != nullptr
            && GetDlgItem(window, 1116) == nullptr && (processId == 0 || processOf(window) == processId);
    });
    if (box == nullptr)
        return std::nullopt;
    MessageBoxSeen seen;
    seen.window = box;
    seen.caption = utf8(windowText(box));
    seen.text = utf8(windowText(GetDlgItem(box, MessageTextId)));
    seen.yesNo = GetDlgItem(box, IDYES) != nullptr && GetDlgItem(box, IDNO) != nullptr;
    // The button drawn as the default one (the box sets its style; DM_GETDEFID may still
    // name the template's first button).
    for (int id : { IDOK, IDYES, IDNO, IDCANCEL }) {
        const HWND button = GetDlgItem(box, id);
        if (button != nullptr && IsWindowVisible(button)
            && (GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            seen.defaultId = id;
    }
    return seen;
}

std::optional<MessageBoxSeen> waitForMessageBox(DWORD processId, DWORD timeoutMs)
{
    std::optional<MessageBoxSeen> seen;
    waitUntil([&] { return (seen = findMessageBox(processId)).has_value(); }, timeoutMs);
    return seen;
}

void answer(const MessageBoxSeen& box, int buttonId)
{
    PostMessageW(box.window, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED),
        reinterpret_cast<LPARAM>(GetDlgItem(box.window, buttonId)));
}

std::wstring picturesFolder()
{
    wchar_t folder[MAX_PATH] {};
    return GetEnvironmentVariableW(L"KXRA_PICTURES", folder, MAX_PATH) == 0 ? std::wstring() : folder;
}

bool savePicture(HWND window, const std::wstring& folder, const std::wstring& prefix,
    const std::wstring& language, const std::wstring& name)
{
    Sleep(300); // the last paint
    return saveWindowPicture(
        window, folder + L"\\" + prefix + L"-" + language.substr(0, 2) + L"-" + name + L".png");
}

bool saveWindowPicture(HWND window, const std::wstring& pngPath)
{
    RECT rect {};
    if (!GetWindowRect(window, &rect))
        return false;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return false;
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    GdiFlush();
    std::vector<std::uint8_t> rows;
    rows.reserve(static_cast<std::size_t>(height) * (width * 3 + 1));
    const auto* pixels = static_cast<const std::uint8_t*>(bits);
    for (int y = 0; y < height; ++y) {
        rows.push_back(0); // no filter
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* bgra = pixels + (static_cast<std::size_t>(y) * width + x) * 4;
            rows.insert(rows.end(), { bgra[2], bgra[1], bgra[0] });
        }
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    const auto png = encodePng(width, height, rows);
    std::ofstream file(pngPath.c_str(), std::ios::binary);
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(file);
}

bool closeFolderWindows(const std::wstring& folder, DWORD waitMs)
{
    const std::wstring name = folder.substr(folder.find_last_of(L"\\/") + 1);
    auto find = [&] {
        return findTopLevel([&](HWND candidate) {
            if (!IsWindowVisible(candidate))
                return false;
            wchar_t title[MAX_PATH] {};
            GetWindowTextW(candidate, title, MAX_PATH);
            return _wcsicmp(title, folder.c_str()) == 0 || _wcsicmp(title, name.c_str()) == 0;
        });
    };
    auto close = [](HWND window) {
        const DWORD process = processOf(window);
        const HANDLE handle = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, process);
        PostMessageW(window, WM_CLOSE, 0, 0);
        if (handle == nullptr) {
            waitUntil([&] { return !IsWindow(window); }, 5000);
            return;
        }
        if (WaitForSingleObject(handle, 5000) != WAIT_OBJECT_0)
            TerminateProcess(handle, 1);
        WaitForSingleObject(handle, 5000);
        CloseHandle(handle);
    };
    if (!waitUntil([&] { return find() != nullptr; }, waitMs))
        return false;
    // Wine's file manager may open a second window on the folder a moment after the
    // first: wait a little for one after each close.
    for (int round = 0; round < 5; ++round) {
        HWND window = nullptr;
        if (!waitUntil([&] { return (window = find()) != nullptr; }, round == 0 ? 0 : 3000))
            break;
        close(window);
    }
    return true;
}

namespace {
INT_PTR CALLBACK quietProcedure(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG ? TRUE : FALSE;
}
} // namespace

TemplateDialog::TemplateDialog(const std::wstring& programPath, int dialogId)
    : m_module(LoadLibraryExW(
        programPath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
{
    if (m_module != nullptr)
        m_window = CreateDialogParamW(m_module, MAKEINTRESOURCEW(dialogId), nullptr, &quietProcedure, 0);
}

TemplateDialog::~TemplateDialog()
{
    if (m_window != nullptr)
        DestroyWindow(m_window);
    if (m_module != nullptr)
        FreeLibrary(m_module);
}

SIZE TemplateDialog::windowSize() const
{
    return win::windowSize(m_window);
}

SIZE windowSize(HWND window)
{
    RECT rect {};
    GetWindowRect(window, &rect);
    return SIZE { rect.right - rect.left, rect.bottom - rect.top };
}

} // namespace kxra::test::win
