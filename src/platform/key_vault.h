#pragma once

#include <optional>
#include <string>

namespace kxra::platform {

// A store of small secrets outside the user's files (the desktop's Secret Service),
// addressed by name. Every call answers within a few seconds: a vault that does not
// answer is a vault that failed.
class KeyVault {
public:
    virtual ~KeyVault() = default;
    // False when the vault did not take the text (none answers, a locked collection,
    // the person cancelled); the caller keeps it elsewhere then.
    virtual bool store(const std::string& name, const std::string& text) = 0;
    // Nothing when the vault holds no such item or does not answer.
    virtual std::optional<std::string> load(const std::string& name) = 0;
    virtual void remove(const std::string& name) = 0;
    // What the settings keep in place of a text the vault holds ("@secret-service").
    virtual std::string marker() const = 0;
};

} // namespace kxra::platform
