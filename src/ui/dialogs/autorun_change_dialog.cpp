#include "ui/dialogs/autorun_change_dialog.h"

#include "flows/flow_messages.h"
#include "strings/message_ids.h"
#include "ui/common/dialog_font.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace kxra::ui {

namespace {

QString tableText(int id, const std::vector<std::string>& args = {})
{
    return QString::fromStdString(flows::formatText(id, args));
}

QLabel* plainLabel(int id, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::number(id));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

QString AutorunChangeDialog::fileText(const std::string& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!utf8.hasError())
        return decoded;
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

AutorunChangeDialog::AutorunChangeDialog(
    const std::string& removedText, const std::string& modelName, QWidget* parent)
    : QDialog(parent)
{
    useDialogFont(this);
    setWindowTitle(tableText(strings::msg::AutorunInfChangedTitle, { modelName }));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(plainLabel(1161, tableText(strings::msg::AutorunInfRemoved), this));
    auto* text = new QPlainTextEdit(this);
    text->setObjectName(QStringLiteral("1158"));
    text->setReadOnly(true);
    text->setPlainText(fileText(removedText));
    layout->addWidget(text);
    layout->addWidget(plainLabel(1156, tableText(strings::msg::AutorunInfVirusWarning), this));

    auto* buttons = new QDialogButtonBox(this);
    // Outside the button box, which would show it again with its layout.
    auto* allow = new QPushButton(tableText(strings::msg::AllowCaption), this);
    allow->setObjectName(QStringLiteral("1"));
    allow->setVisible(false);
    allow->setEnabled(false);
    auto* ok = buttons->addButton(tableText(strings::msg::OkCaption), QDialogButtonBox::RejectRole);
    ok->setObjectName(QStringLiteral("2"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void DialogAutorunNotice::show(const std::string& removedText)
{
    AutorunChangeDialog dialog(removedText, m_model, m_parent);
    dialog.exec();
}

} // namespace kxra::ui
