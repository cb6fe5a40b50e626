#include "ui/dialogs/previous_password_prompt.h"

#include "platform/secure_memory.h"

#include <QInputDialog>
#include <QLineEdit>

namespace kxra::ui {

namespace {

// The text is wiped when the last holder lets it go.
struct WipingDeleter {
    void operator()(std::string* text) const
    {
        kxra::platform::secureWipe(*text);
        delete text;
    }
};

} // namespace

std::unique_ptr<QInputDialog> makePreviousPasswordPrompt(QWidget* parent)
{
    auto prompt = std::make_unique<QInputDialog>(parent);
    prompt->setObjectName(QStringLiteral("previousPasswordPrompt"));
    prompt->setWindowTitle(QStringLiteral("Previous password"));
    prompt->setLabelText(QStringLiteral("The password this drive had before the interrupted change:"));
    prompt->setTextEchoMode(QLineEdit::Password);
    prompt->setInputMode(QInputDialog::TextInput);
    if (auto* edit = prompt->findChild<QLineEdit*>())
        edit->setMaxLength(16);
    return prompt;
}

std::shared_ptr<std::string> askPreviousPassword(QWidget* parent)
{
    const auto prompt = makePreviousPasswordPrompt(parent);
    if (prompt->exec() != QDialog::Accepted)
        return nullptr;
    QByteArray typed = prompt->textValue().toUtf8();
    std::shared_ptr<std::string> text(
        new std::string(typed.constData(), static_cast<std::size_t>(typed.size())), WipingDeleter {});
    kxra::platform::secureWipe(typed.data(), static_cast<std::size_t>(typed.size()));
    if (auto* edit = prompt->findChild<QLineEdit*>())
        edit->clear();
    return text;
}

} // namespace kxra::ui
