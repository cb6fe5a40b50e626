#include "ui/dialogs/user_format_dialog.h"

#include "ui/common/dialog_controls.h"
#include "ui/common/dialog_font.h"
#include "ui/common/dialog_units.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kxra::ui {

namespace ctl = flows::format_control;

UserFormatDialog::UserFormatDialog(flows::FlowContext& context, flows::DriveOps& ops,
    flows::FormatServices services, QWidget* parent, std::unique_ptr<CapsLockState> capsLock)
    : QDialog(parent)
    , m_port(this)
    , m_context { context.drive, context.state, m_port, context.platform }
    , m_passwordFlow { m_context, ops }
    , m_flow(m_passwordFlow, std::move(services))
    , m_capsLock(capsLock ? std::move(capsLock) : std::make_unique<CapsLockState>())
{
    const DialogUnits du(useDialogFont(this));
    setFixedSize(du.size(246, 130));
    addLabel(this, ctl::Explanation, du.rect(10, 8, 226, 44));
    addLabel(this, ctl::PasswordLabel, du.rect(10, 58, 70, 10));
    addLabel(this, ctl::HintLabel, du.rect(10, 76, 70, 10));
    addLabel(this, ctl::CapsLock, du.rect(160, 58, 76, 10))->hide();

    auto* password = addLineEdit(this, ctl::InitialPassword, du.rect(82, 56, 74, 12));
    password->setEchoMode(QLineEdit::Password);
    password->setMaxLength(static_cast<int>(flows::UserFormatFlow::kInitialPasswordChars));
    addLineEdit(this, ctl::Hint, du.rect(82, 74, 154, 12))->setReadOnly(true);

    auto* ok = addButton(this, ctl::Ok, du.rect(120, 106, 56, 14));
    ok->setDefault(true);
    auto* cancel = addButton(this, ctl::Cancel, du.rect(182, 106, 54, 14));

    connect(ok, &QPushButton::clicked, this, [this] {
        m_flow.onOk();
        if (m_flow.outcome() == flows::FormatOutcome::Closed) {
            m_capsTimer.stop();
            done(QDialog::Rejected);
        }
    });
    connect(cancel, &QPushButton::clicked, this, &UserFormatDialog::reject);
    m_capsTimer.setInterval(500);
    connect(&m_capsTimer, &QTimer::timeout, this, &UserFormatDialog::refreshCapsLock);
}

void UserFormatDialog::refreshCapsLock()
{
    QWidget* indicator = m_port.control(ctl::CapsLock);
    if (indicator == nullptr)
        return;
    indicator->setVisible(m_flow.asksPassword() && m_capsLock->read().value_or(false));
}

void UserFormatDialog::keyPressEvent(QKeyEvent* event)
{
    QDialog::keyPressEvent(event);
    refreshCapsLock();
}

void UserFormatDialog::reject()
{
    // Once the format has begun it runs to its end.
    if (m_flow.formatting())
        return;
    m_flow.onCancel();
    m_capsTimer.stop();
    QDialog::reject();
}

void UserFormatDialog::start()
{
    m_flow.start();
    if (m_flow.outcome() != flows::FormatOutcome::Open)
        return;
    refreshCapsLock();
    m_capsTimer.start();
    show();
}

int UserFormatDialog::run()
{
    m_flow.start();
    if (m_flow.outcome() != flows::FormatOutcome::Open)
        return QDialog::Rejected;
    refreshCapsLock();
    m_capsTimer.start();
    return exec();
}

} // namespace kxra::ui
