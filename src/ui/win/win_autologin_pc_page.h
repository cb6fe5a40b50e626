#pragma once

// The sheet's page "Registered PC" (dialog 161): this PC's name, the drive's ID name
// (typed once, fixed while any PC is registered), Regist, and the PCs registered on the
// attached drive (slot 3 above slot 1) with Delete. Each row remembers its slot.

#include "flows/autologin/autologin.h"
#include "ui/win/win_autologin_page.h"

namespace kxra::ui::win {

class WinAutoLoginPcPage : public WinAutoLoginPage {
public:
    explicit WinAutoLoginPcPage(WinAutoLoginSheet& sheet);

private:
    void onInit() override;
    void show() override;
    void onCommand(int id) override;

    void refresh(bool identityCheck);
    void fill(const flows::AutoLoginPcPage& page);
    void onRegist();
    void onDelete();
};

} // namespace kxra::ui::win
