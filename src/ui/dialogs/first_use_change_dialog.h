#pragma once

// The notice shown before the password dialog switches to its change layout: the
// administrator demands a change at first use, or the password has expired. One OK
// button; its result is not used.

#include <QDialog>

namespace kxra::ui {

class FirstUseChangeDialog : public QDialog {
    Q_OBJECT
public:
    // passwordExpired: ProgramState's PasswordExpired (the flows' DialogFacts::PasswordExpired).
    explicit FirstUseChangeDialog(bool passwordExpired, QWidget* parent = nullptr);
};

} // namespace kxra::ui
