#include "ui/dialogs/user_format_dialog.h"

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
    const DialogUnits du(font());
    setFixedSize(du.size(246, 130));
    auto label = [&](int id, QRect where) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::number(id));
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setGeometry(where);
        return l;
    };
    label(ctl::Explanation, du.rect(10, 8, 226, 44));
    label(ctl::PasswordLabel, du.rect(10, 58, 70, 10));
    label(ctl::HintLabel, du.rect(10, 76, 70, 10));
    label(ctl::CapsLock, du.rect(160, 58, 76, 10))->hide();

    auto* password = new QLineEdit(this);
    password->setObjectName(QString::number(ctl::InitialPassword));
    password->setEchoMode(QLineEdit::Password);
    password->setMaxLength(static_cast<int>(flows::UserFormatFlow::kInitialPasswordChars));
    password->setGeometry(du.rect(82, 56, 74, 12));
    auto* hint = new QLineEdit(this);
    hint->setObjectName(QString::number(ctl::Hint));
    hint->setReadOnly(true);
    hint->setGeometry(du.rect(82, 74, 154, 12));

    auto* ok = new QPushButton(this);
    ok->setObjectName(QString::number(ctl::Ok));
    ok->setDefault(true);
    ok->setGeometry(du.rect(120, 106, 56, 14));
    auto* cancel = new QPushButton(this);
    cancel->setObjectName(QString::number(ctl::Cancel));
    cancel->setAutoDefault(false);
    cancel->setGeometry(du.rect(182, 106, 54, 14));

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
