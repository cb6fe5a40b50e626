#include "ui/dialogs/first_use_change_dialog.h"

#include "flows/flow_messages.h"
#include "strings/message_ids.h"
#include "ui/common/dialog_font.h"
#include "ui/common/dialog_units.h"

#include <QLabel>
#include <QPushButton>

namespace kxra::ui {

FirstUseChangeDialog::FirstUseChangeDialog(bool passwordExpired, QWidget* parent)
    : QDialog(parent)
{
    const DialogUnits du(useDialogFont(this));
    setWindowTitle(QString::fromStdString(flows::formatText(
        passwordExpired ? strings::msg::PasswordExpireCaption : strings::msg::FirstUseChangeCaption)));
    setFixedSize(du.size(230, 88));

    auto* text = new QLabel(
        QString::fromStdString(flows::formatText(
            passwordExpired ? strings::msg::PasswordExpiredNotice : strings::msg::FirstUseChangeNotice)),
        this);
    text->setObjectName("1013");
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setGeometry(du.rect(10, 10, 210, 48));

    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName("1");
    ok->setDefault(true);
    ok->setGeometry(du.rect(90, 64, 50, 14));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace kxra::ui
