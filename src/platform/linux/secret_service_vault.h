#pragma once

// The desktop's Secret Service (GNOME Keyring, KWallet, KeePassXC) as a key vault,
// through QtKeychain. QtKeychain's jobs finish in an event loop and its job queue
// belongs to the thread that first used it, so every job runs in the vault's own
// thread; a caller on any thread waits for the answer, never longer than the time-out.

#include "platform/key_vault.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace QKeychain {
class Job;
}

namespace kxra::platform {

class SecretServiceVault : public KeyVault {
public:
    static constexpr std::chrono::milliseconds kTimeout { 5000 };
    // The QtKeychain service of every item; an item's key is "<name> <scope>".
    static constexpr const char* kService = "kxra AutoLogin";

    // scope keeps apart the items of two settings files of one user (the settings
    // file's path). Nothing talks to the bus yet: the first call asks whether a Secret
    // Service answers, so a command that never touches a key stays off the bus (and
    // `kxra unlock --daemon` forks before anything does). When none answers, every call
    // fails as if there were no vault: nothing stored, nothing found.
    explicit SecretServiceVault(std::string scope, std::chrono::milliseconds timeout = kTimeout);
    ~SecretServiceVault() override;
    SecretServiceVault(const SecretServiceVault&) = delete;
    SecretServiceVault& operator=(const SecretServiceVault&) = delete;

    bool store(const std::string& name, const std::string& text) override;
    std::optional<std::string> load(const std::string& name) override;
    void remove(const std::string& name) override;
    std::string marker() const override { return "@secret-service"; }

    // The QtKeychain key of an item.
    std::string itemKey(const std::string& name) const;

private:
    struct Answer;
    // Makes the job in the vault's thread (parent: that thread's object).
    using JobMaker = std::function<QKeychain::Job*(QObject* parent, Answer& answer)>;

    // On the first call: whether org.freedesktop.secrets answers; starts the thread.
    bool connected();
    // The finished job's answer; nothing at the time-out or once the vault went silent.
    std::shared_ptr<Answer> run(const JobMaker& makeJob, const std::string& input = {});

    std::string m_scope;
    std::chrono::milliseconds m_timeout;
    std::unique_ptr<QThread> m_thread;
    QObject* m_home = nullptr; // lives in m_thread; the jobs' parent
    std::once_flag m_connect;
    bool m_connected = false;
    // Set when a job did not finish in time: its queue is stuck behind it, so every
    // later call would wait in vain too.
    std::atomic<bool> m_silent { false };
};

} // namespace kxra::platform
