#pragma once

// One page of a property sheet as a native dialog of its template: the procedure that
// hands the page's messages to the object, the sheet's activation notices, and the
// messages the UI port and the worker send to the page that is active.

#include <windows.h>

#include <prsht.h>

#include <string>

namespace kxra::ui::win {

class WinSheetPage {
public:
    WinSheetPage(int templateId, std::string title)
        : m_templateId(templateId)
        , m_title(std::move(title))
    {
    }
    virtual ~WinSheetPage() = default;
    WinSheetPage(const WinSheetPage&) = delete;
    WinSheetPage& operator=(const WinSheetPage&) = delete;

    // The page's entry for PropertySheetW; the title text lives as long as the object.
    PROPSHEETPAGEW sheetPage();
    HWND window() const { return m_window; }

protected:
    virtual void onInit() = 0;
    // The page became the active one.
    virtual void onActivate() = 0;
    virtual void onCommand(int id) = 0;
    // True while the page may not be left, nor the sheet closed.
    virtual bool busy() const = 0;
    // The worker's job returned (the page got kWorkerDone).
    virtual void onWorkerDone() = 0;

private:
    static INT_PTR CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR onMessage(UINT message, WPARAM wParam, LPARAM lParam);

    int m_templateId;
    std::string m_title;
    std::wstring m_wideTitle;
    HWND m_window = nullptr;
};

} // namespace kxra::ui::win
