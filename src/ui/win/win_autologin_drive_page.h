#pragma once

// The sheet's page "Registered USB memory" (dialog 162): the drives registered on this
// PC (ID name and date, entry 1 first) with Delete. Each row remembers its entry number.

#include "flows/autologin/autologin.h"
#include "ui/win/win_autologin_page.h"

#include <vector>

namespace kxra::ui::win {

class WinAutoLoginDrivePage : public WinAutoLoginPage {
public:
    explicit WinAutoLoginDrivePage(WinAutoLoginSheet& sheet);

private:
    void onInit() override;
    void show() override;
    void onCommand(int id) override;

    void fill(const std::vector<flows::AutoLoginDriveRow>& rows);
    void onDelete();
};

} // namespace kxra::ui::win
