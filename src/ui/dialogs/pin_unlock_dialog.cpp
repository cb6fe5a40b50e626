#include "ui/dialogs/pin_unlock_dialog.h"

#include "ui/common/dialog_controls.h"
#include "ui/common/dialog_font.h"
#include "ui/common/dialog_units.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kxra::ui {

namespace ctl = flows::pin_control;

PinUnlockDialog::PinUnlockDialog(
    drive::DriveContext& drive, app::ProgramState& state, platform::Platform& platform, QWidget* parent)
    : QDialog(parent)
    , m_port(this)
    , m_context { drive, state, m_port, platform }
    , m_flow(m_context)
{
    const DialogUnits du(useDialogFont(this));
    setFixedSize(du.size(236, 124));
    addLabel(this, ctl::TellManager, du.rect(10, 8, 216, 20));
    addLabel(this, ctl::UserIdLabel, du.rect(10, 34, 60, 10));
    addLabel(this, ctl::PinLabel, du.rect(10, 52, 60, 10));
    addLabel(this, ctl::ThenTypePin, du.rect(10, 70, 216, 18));

    addLineEdit(this, ctl::UserIdCode, du.rect(76, 32, 90, 12))->setReadOnly(true);
    auto* pin = addLineEdit(this, ctl::PinCode, du.rect(76, 50, 90, 12));
    pin->setMaxLength(static_cast<int>(flows::PinUnlockFlow::kPinMaxLength));

    auto* recover = addButton(this, ctl::RecoverPassword, du.rect(10, 100, 80, 14));
    auto* ok = addButton(this, ctl::Ok, du.rect(120, 100, 50, 14), tr("OK"));
    auto* cancel = addButton(this, ctl::Cancel, du.rect(176, 100, 50, 14));
    ok->setDefault(true);

    connect(pin, &QLineEdit::textEdited, this, [this] { m_flow.onPinEdited(); });
    connect(ok, &QPushButton::clicked, this, [this] {
        m_flow.onOk();
        finishIfEnded();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        m_flow.onCancel();
        finishIfEnded();
    });
    connect(recover, &QPushButton::clicked, this, [this] { m_flow.onRecoverPassword(); });
    m_port.setSaveFileHook(
        [this](const std::string& suggested) { return askRecoveryFileName(this, suggested); });
}

void PinUnlockDialog::finishIfEnded()
{
    if (const auto result = m_flow.result())
        done(*result);
}

void PinUnlockDialog::start()
{
    m_flow.start();
    if (m_flow.result())
        return;
    show();
}

int PinUnlockDialog::run()
{
    m_flow.start();
    if (const auto result = m_flow.result())
        return *result;
    return exec();
}

std::optional<std::string> PinUnlockDialog::askRecoveryFileName(QWidget* parent, const std::string& suggested)
{
    const QFileInfo start(QString::fromStdString(suggested));
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("pwd"));
    dialog.setNameFilters({ QStringLiteral("pwd Files (*.pwd)"), QStringLiteral("All Files (*)") });
    // The suggested name carries the desktop folder; without one the home folder.
    dialog.setDirectory(start.isAbsolute() ? start.absolutePath() : QDir::homePath());
    dialog.selectFile(start.fileName());
    // QFileDialog asks before an existing file is replaced unless told otherwise.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

} // namespace kxra::ui
