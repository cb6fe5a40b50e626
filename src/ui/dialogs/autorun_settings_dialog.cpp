#include "ui/dialogs/autorun_settings_dialog.h"

#include "flows/flow_messages.h"
#include "strings/message_ids.h"
#include "ui/common/dialog_font.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kxra::ui {

namespace {

QString tableText(int id, const std::vector<std::string>& args = {})
{
    return QString::fromStdString(flows::formatText(id, args));
}

QRadioButton* radio(int id, const QString& text, QWidget* parent)
{
    auto* button = new QRadioButton(text, parent);
    button->setObjectName(QString::number(id));
    return button;
}

} // namespace

AutoRunSettingsDialog::AutoRunSettingsDialog(
    const flows::AutoRunSettings& current, const flows::AutoRunChoices& choices, QWidget* parent)
    : QDialog(parent)
    , m_choices(choices)
{
    useDialogFont(this);
    setWindowTitle(tableText(strings::msg::AutoRunSettingsTitle, { flows::kToolVersionText }));
    auto* layout = new QVBoxLayout(this);
    m_use = new QCheckBox(tableText(strings::msg::UseAutoRunLabel), this);
    m_use->setObjectName(QStringLiteral("1040"));
    m_use->setChecked(current.useAutoRun);
    layout->addWidget(m_use);

    auto* group = new QGroupBox(tableText(strings::msg::AutoRunSoftwareLabel), this);
    group->setObjectName(QStringLiteral("1041"));
    auto* choicesLayout = new QVBoxLayout(group);
    m_tool = radio(1033, tableText(strings::msg::ToolNamesOnDrive), group);
    m_lite = radio(1034, QStringLiteral("VaultGuard Manager Lite"), group);
    m_manager = radio(1032, QStringLiteral("VaultGuard Manager"), group);
    for (auto* button : { m_tool, m_lite, m_manager })
        choicesLayout->addWidget(button);
    layout->addWidget(group);
    (current.target == 2 ? m_lite : current.target == 3 ? m_manager : m_tool)->setChecked(true);
    m_lite->setEnabled(choices.liteAvailable);
    m_manager->setEnabled(choices.managerAvailable);

    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* cancel = buttons->addButton(tableText(strings::msg::CancelCaption), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

flows::AutoRunSettings AutoRunSettingsDialog::values() const
{
    const int selected = m_lite->isChecked() ? 2 : m_manager->isChecked() ? 3 : 1;
    return flows::AutoRunSettings { m_use->isChecked(), flows::chosenTarget(selected, m_choices) };
}

} // namespace kxra::ui
