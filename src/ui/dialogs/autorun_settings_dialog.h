#pragma once

// The Software-AutoRun settings (dialog 105): the check box "Use Software AutoRun
// feature" (1040) and what is started (1033 the tool on the drive, 1034 the Lite
// manager, 1032 the manager), OK and Cancel. Reads and writes nothing itself: the
// tray hands in the values and keeps them on OK.

#include "flows/autorun/autorun_settings.h"

#include <QDialog>

class QCheckBox;
class QRadioButton;

namespace kxra::ui {

class AutoRunSettingsDialog : public QDialog {
    Q_OBJECT
public:
    AutoRunSettingsDialog(const flows::AutoRunSettings& current, const flows::AutoRunChoices& choices,
        QWidget* parent = nullptr);
    // The values to keep after OK.
    flows::AutoRunSettings values() const;

private:
    flows::AutoRunChoices m_choices;
    QCheckBox* m_use = nullptr;
    QRadioButton* m_tool = nullptr;
    QRadioButton* m_lite = nullptr;
    QRadioButton* m_manager = nullptr;
};

} // namespace kxra::ui
