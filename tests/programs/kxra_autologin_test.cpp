// AutoLogin through the built kxra: a registration on this PC opens the drive with no
// password typed, the settings file stays private, deletions from both sides; this
// PC's half kept by the Secret Service (a real gnome-keyring-daemon on a private
// session bus) when one answers, else masked in the settings file with a notice the
// person sees once.

#include "programs/virtual_bus_drive.h"
#include "support/private_bus.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>

namespace kxra::test {
namespace {

constexpr const char* kPassword = "Pw0Alpha!\n";
constexpr const char* kNotice = "No Secret Service";

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

mode_t modeOf(const std::filesystem::path& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool holdsMaskedKey(const std::string& settings)
{
    static const std::regex key("[0-9a-f]{128}");
    return std::regex_search(settings, key);
}

class KxraAutoLogin : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(drive.plug().exitCode, 0);
        const ProgramResult registered
            = drive.kxra({ "--password-stdin", "register" }, std::string(kPassword) + kPassword + "hint\n");
        ASSERT_EQ(registered.exitCode, 0) << registered.err;
        ASSERT_EQ(drive.kxra({ "lock" }).exitCode, 0);
    }
    VirtualBusDrive drive { { "--no-admin-key" } };
};

TEST_F(KxraAutoLogin, RegisteredOnThisPcTheDriveOpensWithoutTyping)
{
    const ProgramResult noName = drive.kxra({ "--password-stdin", "autologin", "register" }, kPassword);
    EXPECT_NE(noName.exitCode, 0);
    EXPECT_TRUE(has(noName.err, "Please type the ID name (length >= 4).")) << noName.err;

    const ProgramResult wrong
        = drive.kxra({ "--password-stdin", "autologin", "register", "--id-name", "MYDRIVE" }, "Wrong-1!\n");
    EXPECT_EQ(wrong.exitCode, 4) << wrong.err;

    const ProgramResult registered
        = drive.kxra({ "--password-stdin", "autologin", "register", "--id-name", "MYDRIVE" }, kPassword);
    ASSERT_EQ(registered.exitCode, 0) << registered.err;
    EXPECT_TRUE(has(registered.err, "The AutoLogin feature is registered.")) << registered.err;
    EXPECT_EQ(modeOf(drive.settingsFile()), 0600u);
    EXPECT_EQ(modeOf(drive.settingsFile().parent_path()), 0700u);

    const ProgramResult again
        = drive.kxra({ "--password-stdin", "autologin", "register", "--id-name", "MYDRIVE" }, kPassword);
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(has(again.err, "already registered on this PC")) << again.err;

    const ProgramResult listed = drive.kxra({ "autologin", "list" });
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_TRUE(has(listed.out, "ID name: MYDRIVE")) << listed.out;
    EXPECT_TRUE(has(listed.out, "slot 1")) << listed.out;
    EXPECT_TRUE(has(listed.out, "entry 1  MYDRIVE")) << listed.out;

    // Nothing on standard input: the password can only come from the registration.
    const ProgramResult unlocked = drive.kxra({ "--password-stdin", "unlock" });
    ASSERT_EQ(unlocked.exitCode, 0) << unlocked.err;
    EXPECT_TRUE(std::filesystem::is_directory(unlocked.out.substr(0, unlocked.out.find('\n'))));
    EXPECT_TRUE(has(unlocked.err, "opened by AutoLogin")) << unlocked.err;
    ASSERT_EQ(drive.kxra({ "lock" }).exitCode, 0);

    const ProgramResult asked = drive.kxra({ "--password-stdin", "unlock", "--no-autologin" });
    EXPECT_EQ(asked.exitCode, 6) << "--no-autologin asks for the password: " << asked.err;

    // Readable by others: no key is taken from the file.
    ASSERT_EQ(::chmod(drive.settingsFile().c_str(), 0644), 0);
    const ProgramResult exposed = drive.kxra({ "--password-stdin", "unlock" });
    EXPECT_EQ(exposed.exitCode, 6) << exposed.err;
    EXPECT_TRUE(has(exposed.err, "can be read by other users")) << exposed.err;
    ASSERT_EQ(::chmod(drive.settingsFile().c_str(), 0600), 0);

    const ProgramResult declined = drive.kxra({ "autologin", "delete", "--drive", "MYDRIVE" });
    EXPECT_EQ(declined.exitCode, 8) << "no terminal: no";
    const ProgramResult deleted = drive.kxra({ "--yes", "autologin", "delete", "--drive", "MYDRIVE" });
    ASSERT_EQ(deleted.exitCode, 0) << deleted.err;
    const ProgramResult after = drive.kxra({ "autologin", "list" });
    EXPECT_TRUE(has(after.out, "ID name: (none chosen)")) << after.out;
    EXPECT_FALSE(has(after.out, "slot 1")) << after.out;
    EXPECT_EQ(drive.kxra({ "--password-stdin", "unlock" }).exitCode, 6) << "typed again";
}

TEST_F(KxraAutoLogin, DeletingThePcFromTheDriveSideAndTheCommandLine)
{
    ASSERT_EQ(drive.kxra({ "--password-stdin", "autologin", "register", "--id-name", "MYDRIVE" }, kPassword)
                  .exitCode,
        0);
    const ProgramResult listed = drive.kxra({ "autologin", "list" });
    const std::string row = listed.out.substr(listed.out.find("slot 1  ") + 8);
    const std::string pcName = row.substr(0, row.find(' '));
    EXPECT_EQ(drive.kxra({ "--yes", "autologin", "delete", "--pc", "NO-SUCH-PC" }).exitCode, 7);
    const ProgramResult deleted = drive.kxra({ "--yes", "autologin", "delete", "--pc", pcName });
    ASSERT_EQ(deleted.exitCode, 0) << deleted.err;
    EXPECT_FALSE(has(drive.kxra({ "autologin", "list" }).out, "entry 1")) << "this PC's half went too";

    EXPECT_EQ(drive.kxra({ "autologin", "delete" }).exitCode, 2);
    EXPECT_EQ(drive.kxra({ "autologin", "frobnicate" }).exitCode, 2);
    EXPECT_EQ(drive.kxra({ "status", "--no-autologin" }).exitCode, 2);
}

class KxraAutoLoginKeyring : public KxraAutoLogin {
protected:
    ProgramResult kxra(
        const PrivateBus& bus, const std::vector<std::string>& args, const std::string& input = {})
    {
        return drive.kxraWith(bus.environment(), args, input);
    }

    ProgramResult registerAutoLogin(const PrivateBus& bus)
    {
        return kxra(bus, { "--password-stdin", "autologin", "register", "--id-name", "MYDRIVE" }, kPassword);
    }

    // Opened with nothing typed: 0; asked for the password: 6.
    int unlockWithoutTyping(const PrivateBus& bus)
    {
        const ProgramResult unlocked = kxra(bus, { "--password-stdin", "unlock" });
        if (unlocked.exitCode == 0) {
            EXPECT_EQ(kxra(bus, { "lock" }).exitCode, 0);
        }
        return unlocked.exitCode;
    }
};

TEST_F(KxraAutoLoginKeyring, TheKeyringKeepsTheKeyAndTheSettingsOnlyTheMarker)
{
    PrivateBus bus({ .logind = false, .screenSaver = false, .secretService = true });

    const ProgramResult registered = registerAutoLogin(bus);
    ASSERT_EQ(registered.exitCode, 0) << registered.err;
    EXPECT_FALSE(has(registered.err, kNotice)) << registered.err;
    const std::string settings = fileText(drive.settingsFile());
    EXPECT_TRUE(has(settings, "key=@@secret-service")) << settings; // QSettings doubles a leading @
    EXPECT_FALSE(holdsMaskedKey(settings)) << settings;
    EXPECT_EQ(bus.secretItems().size(), 1u);
    EXPECT_EQ(unlockWithoutTyping(bus), 0);

    const ProgramResult deleted = kxra(bus, { "--yes", "autologin", "delete", "--drive", "MYDRIVE" });
    ASSERT_EQ(deleted.exitCode, 0) << deleted.err;
    EXPECT_TRUE(bus.secretItems().empty()) << "deleting the entry removes its keyring item";

    // The keyring reset behind the program's back: the marker leads nowhere, the
    // password is asked for.
    ASSERT_EQ(registerAutoLogin(bus).exitCode, 0);
    const auto items = bus.secretItems();
    ASSERT_EQ(items.size(), 1u);
    bus.deleteSecretItem(items.front());
    EXPECT_EQ(unlockWithoutTyping(bus), 6);

    // A locked keyring refuses the key (nobody answers its prompt): it goes to the
    // settings, with the notice, and still opens the drive.
    ASSERT_EQ(kxra(bus, { "--yes", "autologin", "delete", "--drive", "MYDRIVE" }).exitCode, 0);
    ASSERT_EQ(
        bus.call("org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
               { "['/org/freedesktop/secrets/collection/login']" })
            .exitCode,
        0);
    const ProgramResult refused = registerAutoLogin(bus);
    ASSERT_EQ(refused.exitCode, 0) << refused.err;
    EXPECT_TRUE(has(refused.err, kNotice)) << refused.err;
    EXPECT_TRUE(holdsMaskedKey(fileText(drive.settingsFile())));
    EXPECT_EQ(unlockWithoutTyping(bus), 0);
}

TEST_F(KxraAutoLoginKeyring, WithoutSecretServiceTheMaskedKeyStaysInTheSettingsAndThePersonIsToldOnce)
{
    PrivateBus bus({ .logind = false, .screenSaver = false }); // a session bus where no keyring runs

    const ProgramResult first = registerAutoLogin(bus);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_TRUE(has(first.err, kNotice)) << first.err;
    EXPECT_TRUE(holdsMaskedKey(fileText(drive.settingsFile())));
    EXPECT_EQ(unlockWithoutTyping(bus), 0);

    ASSERT_EQ(kxra(bus, { "--yes", "autologin", "delete", "--drive", "MYDRIVE" }).exitCode, 0);
    const ProgramResult second = registerAutoLogin(bus);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_FALSE(has(second.err, kNotice)) << "told once: " << second.err;
    EXPECT_TRUE(holdsMaskedKey(fileText(drive.settingsFile())));
}

} // namespace
} // namespace kxra::test
