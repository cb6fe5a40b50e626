#pragma once

// The sheet's page "Registered USB memory": the drives registered on this PC (ID name
// and date, entry 1 first) with Delete. Each row remembers its entry number.

#include "flows/autologin/autologin.h"

#include <QWidget>

class QTreeWidget;

namespace kxra::ui {

class CSheetAutoLogin;

class CPageAutoLogin1 : public QWidget {
    Q_OBJECT
public:
    CPageAutoLogin1(CSheetAutoLogin& sheet, flows::AutoLogin& autoLogin);

    // The page became active: the identity check, then the rows.
    void activate();

private:
    void fill(const std::vector<flows::AutoLoginDriveRow>& rows);
    void onDelete();

    CSheetAutoLogin& m_sheet;
    flows::AutoLogin& m_autoLogin;
    QTreeWidget* m_list = nullptr;
};

} // namespace kxra::ui
