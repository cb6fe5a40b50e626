#include "ui/common/password_mask_style.h"

#include <QApplication>

namespace kxra::ui {

int PasswordMaskStyle::styleHint(
    StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* returnData) const
{
    if (hint == QStyle::SH_LineEdit_PasswordCharacter)
        return '*';
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void useStarForPasswords()
{
    // The application takes the style over; the proxy wraps the style in use.
    QApplication::setStyle(new PasswordMaskStyle(QApplication::style()->name()));
}

} // namespace kxra::ui
