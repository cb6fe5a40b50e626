#pragma once

// A person who reads every message, answers nothing and notes how the program ended.

#include "app/ui_port.h"

#include <optional>
#include <string>
#include <vector>

namespace kxra::test {

class RecordingUi : public app::UiPort {
public:
    void showMessage(const app::UiMessage& message) override { messages.push_back(message); }
    bool askYesNo(const app::UiMessage& message) override
    {
        messages.push_back(message);
        return false;
    }
    std::optional<std::string> askSaveFileName(const std::string&, const std::string&) override { return {}; }
    void setControlText(int, const std::string&) override { }
    void setControlVisible(int, bool) override { }
    void setControlEnabled(int, bool) override { }
    void setFocus(int) override { }
    std::string controlText(int) override { return {}; }
    void endProcess(int exitCode) override { exitCodes.push_back(exitCode); }

    std::vector<std::string> texts() const
    {
        std::vector<std::string> result;
        for (const auto& message : messages)
            result.push_back(message.text);
        return result;
    }

    std::vector<app::UiMessage> messages;
    std::vector<int> exitCodes;
};

} // namespace kxra::test
