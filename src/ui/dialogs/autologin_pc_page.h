#pragma once

// The sheet's page "Registered PC": this PC's name, the drive's ID name (typed once,
// fixed while any PC is registered), Regist, and the PCs registered on the attached
// drive (slot 3 above slot 1) with Delete. Each row remembers its slot.

#include "flows/autologin/autologin.h"

#include <QWidget>

#include <optional>

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace kxra::ui {

class CSheetAutoLogin;

class CPageAutoLogin0 : public QWidget {
    Q_OBJECT
public:
    CPageAutoLogin0(CSheetAutoLogin& sheet, flows::AutoLogin& autoLogin);

    // The page became active: the identity check, then the names and the rows.
    void activate();

private:
    void refresh(bool identityCheck);
    void fill(const flows::AutoLoginPcPage& page);
    void onRegist();
    void onDelete();

    CSheetAutoLogin& m_sheet;
    flows::AutoLogin& m_autoLogin;
    QLineEdit* m_computerName = nullptr;
    QLineEdit* m_idName = nullptr;
    QPushButton* m_regist = nullptr;
    QTreeWidget* m_list = nullptr;
};

} // namespace kxra::ui
