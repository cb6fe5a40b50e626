// The Secret Service vault against a real gnome-keyring-daemon on a private session bus.
// The session bus of a process is chosen once (QtDBus and GLib both keep their first
// connection), so the whole life of one vault is a single test.

#include "env_guard.h"
#include "platform/linux/secret_service_vault.h"
#include "support/private_bus.h"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <thread>

namespace kxra::test {
namespace {

using platform::SecretServiceVault;
using namespace std::chrono_literals;

const std::string kKey(128, 'a');

// The process that owns org.freedesktop.secrets on the bus.
pid_t secretServicePid(const PrivateBus& bus)
{
    const ProgramResult r = bus.call("org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus.GetConnectionUnixProcessID", { "org.freedesktop.secrets" });
    std::smatch pid;
    if (r.exitCode != 0 || !std::regex_search(r.out, pid, std::regex(R"(uint32 (\d+))")))
        return -1;
    return static_cast<pid_t>(std::stol(pid[1].str()));
}

TEST(SecretServiceVault, KeepsItemsForAnyThreadAndGoesSilentWhenTheKeyringStopsAnswering)
{
    PrivateBus bus({ .logind = false, .screenSaver = false, .secretService = true });
    EnvGuard env;
    env.set("DBUS_SESSION_BUS_ADDRESS", bus.address());

    auto vault = std::make_unique<SecretServiceVault>("/home/u/.config/Kestrel/ .ini", 2s);
    EXPECT_EQ(vault->itemKey("entry1"), "entry1 /home/u/.config/Kestrel/ .ini");

    // The main thread without a running event loop (kxra) and a worker thread (the
    // desktop's flows) alike.
    ASSERT_TRUE(vault->store("entry1", kKey));
    std::optional<std::string> fromWorker;
    std::thread([&] { fromWorker = vault->load("entry1"); }).join();
    EXPECT_EQ(fromWorker, kKey);
    EXPECT_EQ(bus.secretItems().size(), 1u);
    EXPECT_EQ(vault->load("entry2"), std::nullopt) << "no such item";

    vault->remove("entry1");
    EXPECT_EQ(vault->load("entry1"), std::nullopt);
    EXPECT_TRUE(bus.secretItems().empty());
    vault->remove("entry1"); // already gone: nothing to say

    // A keyring that hangs: the call gives up at the time-out, later calls at once.
    const pid_t keyring = secretServicePid(bus);
    ASSERT_GT(keyring, 0);
    ASSERT_EQ(::kill(keyring, SIGSTOP), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(vault->store("entry1", kKey));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    const auto again = std::chrono::steady_clock::now();
    EXPECT_EQ(vault->load("entry1"), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - again, 500ms);
    vault.reset(); // ends its thread although a job never finished
    ::kill(keyring, SIGCONT);
}

} // namespace
} // namespace kxra::test
