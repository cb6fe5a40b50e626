#pragma once

// The sheet's page "Registered USB memory" (dialog 162): the drives registered on this
// PC (ID name and date, entry 1 first) with Delete. Each row remembers its entry number.

#include "flows/autologin/autologin.h"
#include "ui/win/win_sheet_page.h"

#include <vector>

namespace kxra::ui::win {

class WinAutoLoginSheet;

class WinAutoLoginDrivePage : public WinSheetPage {
public:
    explicit WinAutoLoginDrivePage(WinAutoLoginSheet& sheet);

private:
    void onInit() override;
    void onActivate() override;
    void onCommand(int id) override;
    bool busy() const override;
    void onWorkerDone() override;

    void fill(const std::vector<flows::AutoLoginDriveRow>& rows);
    void onDelete();

    WinAutoLoginSheet& m_sheet;
};

} // namespace kxra::ui::win
