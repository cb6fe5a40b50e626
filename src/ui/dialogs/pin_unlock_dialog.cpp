#include "ui/dialogs/pin_unlock_dialog.h"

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
    const DialogUnits du(font());
    setFixedSize(du.size(236, 124));
    auto label = [&](int id, QRect where) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::number(id));
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setGeometry(where);
    };
    label(ctl::TellManager, du.rect(10, 8, 216, 20));
    label(ctl::UserIdLabel, du.rect(10, 34, 60, 10));
    label(ctl::PinLabel, du.rect(10, 52, 60, 10));
    label(ctl::ThenTypePin, du.rect(10, 70, 216, 18));

    auto* userId = new QLineEdit(this);
    userId->setObjectName(QString::number(ctl::UserIdCode));
    userId->setReadOnly(true);
    userId->setGeometry(du.rect(76, 32, 90, 12));
    auto* pin = new QLineEdit(this);
    pin->setObjectName(QString::number(ctl::PinCode));
    pin->setMaxLength(static_cast<int>(flows::PinUnlockFlow::kPinMaxLength));
    pin->setGeometry(du.rect(76, 50, 90, 12));

    auto button = [&](int id, const QString& text, QRect where) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::number(id));
        b->setAutoDefault(false);
        b->setGeometry(where);
        return b;
    };
    auto* recover = button(ctl::RecoverPassword, {}, du.rect(10, 100, 80, 14));
    auto* ok = button(ctl::Ok, tr("OK"), du.rect(120, 100, 50, 14));
    auto* cancel = button(ctl::Cancel, {}, du.rect(176, 100, 50, 14));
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
