#include "flows/flow_messages.h"

#include "strings/string_format.h"

namespace kxra::flows {

void showText(app::UiPort& ui, int stringId, std::vector<std::string> args, std::string caption, app::MessageIcon icon)
{
    app::UiMessage message;
    message.stringId = stringId;
    message.args = std::move(args);
    message.caption = std::move(caption);
    message.icon = icon;
    ui.showMessage(message);
}

void showSystemError(app::UiPort& ui, const std::string& operation, bool errorCaption)
{
    app::UiMessage message;
    message.text = "SYSTEM-ERROR: " + operation;
    if (errorCaption)
        message.caption = "Error";
    ui.showMessage(message);
}

std::string formatText(int stringId, const std::vector<std::string>& args)
{
    return strings::format(stringId, args);
}

} // namespace kxra::flows
