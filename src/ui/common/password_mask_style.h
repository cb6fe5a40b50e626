#pragma once

// Password edits show one "*" per character (the style's default is a bullet), as the
// password tool's dialogs always have.

#include <QProxyStyle>

namespace kxra::ui {

class PasswordMaskStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
        QStyleHintReturn* returnData = nullptr) const override;
};

// Makes the application's style mask passwords with "*" (keeps the style otherwise).
void useStarForPasswords();

} // namespace kxra::ui
