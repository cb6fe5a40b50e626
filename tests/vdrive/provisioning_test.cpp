// Provisioning: every create option lands in its page bytes; the administrator's
// services (pin code, Password-Recovery file) and the CLI's formats.

#include "vdrive_fixture.h"

#include "app/models.h"
#include "vdrive/provisioning.h"
#include "vdrive/vdrive_cli.h"

#include <fstream>
#include <sstream>

namespace kxra::vdrive::test {
namespace {

struct OptionCase {
    const char* name;
    std::vector<std::string> args;
    int page;
    std::size_t at;
    const char* bytes;
};

const OptionCase kOptions[] = {
    { "AdminStateStands", { "--initial-password", "Pw1234" }, 3, 121, "01" },
    { "Fresh", { "--fresh" }, 3, 121, "00" },
    { "DefaultPolicyAndCase", {}, 4, 0, "04 00 01 00 00 00" },
    { "DefaultLimitAndManageProtected", {}, 3, 0, "0a 00 00000000 01" },
    { "FirstUseChangeByDefault", { "--initial-password", "Pw1234" }, 1, 192, "01" },
    { "FirstUseNormal", { "--initial-password", "Pw1234", "--first-use", "normal" }, 1, 192, "00" },
    { "NoPasswordMeansRegistration", {}, 1, 192, "02" },
    { "NoPasswordInitialCopy", {}, 5, 192, "02" },
    { "CaseInsensitive", { "--case-insensitive" }, 4, 2, "00" },
    { "Policy", { "--policy", "8,2,1,3" }, 4, 0, "08 00 01 01 03 02" },
    { "FailLimit", { "--fail-limit", "5" }, 3, 0, "05" },
    { "PinBase", { "--pin-base", "305419896" }, 3, 2, "78563412" },
    { "RecoveryAllowed", { "--recovery-allowed" }, 3, 32, "01" },
    { "ValidityDays", { "--validity-days", "90" }, 3, 108, "5a00" },
    { "UsageExpiryDate", { "--usage-expiry", "2030-01-02", "--wipe-on-expiry" }, 3, 110, "002add70" },
    { "WipeOnExpiry", { "--usage-expiry", "2030-01-02", "--wipe-on-expiry" }, 3, 120, "01" },
    { "UsageExpiryInForce", { "--usage-expiry", "2030-01-02" }, 13, 342, "01" },
    { "PermittedFile1",
        { "--permitted-file", "/a", "--permitted-file", "/b", "--permitted-file", "/c", "--any-file" }, 6, 0,
        "2f6100" },
    { "PermittedFile2", { "--permitted-file", "/a", "--permitted-file", "/b" }, 6, 256, "2f6200" },
    { "PermittedFile3", { "--permitted-file", "/a", "--permitted-file", "/b", "--permitted-file", "/c" }, 15,
        0, "2f6300" },
    { "PermittedFilesInForce", { "--permitted-file", "/a" }, 13, 341, "01" },
    { "AnyFile", { "--permitted-file", "/a", "--any-file" }, 3, 122, "01" },
    { "MinVersion", { "--min-version", "1.80" }, 13, 256, "0150" },
    { "Program", { "--program", "bin/x" }, 3, 34, "62696e2f7800" },
    { "IdName", { "--id-name", "Alice" }, 2, 192, "416c69636500" },
    { "RecordInPage13", { "--initial-password", "Pw1234", "--record-in-page13" }, 13, 276, "01" },
    { "NoHint", {}, 5, 257, "01" },
    { "HintUsed", { "--hint", "blue" }, 5, 257, "00" },
    { "InitialHint", { "--hint", "blue" }, 5, 258, "626c756500" },
    { "RegisteredHint", { "--initial-password", "Pw1234", "--hint", "blue" }, 1, 193, "626c756500" },
    { "EmptyHintStillUsed", { "--hint", "" }, 5, 257, "00" },
};

class ProvisioningOptions : public ::testing::TestWithParam<OptionCase> { };

TEST_P(ProvisioningOptions, LandInTheirPageBytes)
{
    kxra::test::TempDir dir;
    std::vector<std::string> args { "create", (dir / "d").string() };
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    std::ostringstream o, e;
    ASSERT_EQ(runVdriveCli(args, o, e), 0) << e.str();
    std::ostringstream hex, err;
    ASSERT_EQ(runVdriveCli(
                  { "inspect", (dir / "d").string(), "--page", std::to_string(GetParam().page) }, hex, err),
        0);
    std::string line = hex.str();
    ASSERT_EQ(line.size(), 1025u) << "1024 digits and a newline";
    Bytes page = hexBytes(line.substr(0, 1024));
    Bytes expected = hexBytes(GetParam().bytes);
    EXPECT_EQ(Bytes(page.begin() + static_cast<long>(GetParam().at),
                  page.begin() + static_cast<long>(GetParam().at + expected.size())),
        expected);
}

INSTANTIATE_TEST_SUITE_P(Create, ProvisioningOptions, ::testing::ValuesIn(kOptions),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

TEST(Provisioning, RefusesBadOptions)
{
    kxra::test::TempDir dir;
    const std::vector<std::vector<std::string>> bad
        = { { "--model", "NOPE" }, { "--policy", "4,1" }, { "--first-use", "change" }, { "--wipe-on-expiry" },
              { "--usage-expiry", "2030-13-01" }, { "--serial", "has space" }, { "--min-version", "1" },
              { "--any-file" }, { "--fail-limit", "256" }, { "--vendor-id", "XYZ" }, { "--bogus" },
              { "--hint", std::string(64, 'h') }, { "--initial-password", "Pw1234", "--hint", "Pw1234" },
              { "--initial-password", "pw1234", "--case-insensitive", "--hint", "PW1234" } };
    int i = 0;
    for (const auto& extra : bad) {
        std::vector<std::string> args { "create", (dir / std::to_string(i++)).string() };
        args.insert(args.end(), extra.begin(), extra.end());
        std::ostringstream o, e;
        EXPECT_NE(runVdriveCli(args, o, e), 0) << extra[0];
        EXPECT_FALSE(e.str().empty());
    }
}

TEST(Provisioning, PasswordKeyVerifierInitialCopyAndAreaPasswordAgree)
{
    kxra::test::TempDir dir;
    CreateOptions o;
    o.initialPassword = std::string("abc123");
    o.caseInsensitive = true;
    std::string error;
    ASSERT_TRUE(createDrive(dir / "d", o, &error)) << error;
    auto s = loadState(DrivePaths { dir / "d" }, &error);
    ASSERT_TRUE(s);
    const auto& p1 = s->pages[1].data;
    auto block = passwordBlock("ABC123", false);
    CryptoPP::Integer e = HostSession::fromLe(p1.data()), n = HostSession::fromLe(p1.data() + 64);
    EXPECT_EQ(HostSession::toLe(a_exp_b_mod_c(HostSession::fromLe(block.data()), e, n)),
        Bytes(p1.begin() + 128, p1.begin() + 192));
    EXPECT_EQ(
        Bytes(p1.begin(), p1.begin() + 193), Bytes(s->pages[5].data.begin(), s->pages[5].data.begin() + 193));
    EXPECT_EQ(Bytes(s->pages[2].data.begin() + 128, s->pages[2].data.begin() + 192),
        Bytes(s->pages[5].data.begin() + 193, s->pages[5].data.begin() + 257));
    EXPECT_EQ(Bytes(s->areas[0].password.begin(), s->areas[0].password.end()), password16("ABC123"));
    EXPECT_EQ(s->areas[1].attributes & 1, 1);
}

TEST(Provisioning, PinCodeAndRecoveryFileForTheAdministrator)
{
    kxra::test::TempDir dir;
    const std::string d = (dir / "d").string();
    std::ostringstream o, e;
    ASSERT_EQ(runVdriveCli(
                  { "create", d, "--initial-password", "Hunter22", "--pin-base", "1000", "--id-name", "Bob" },
                  o, e),
        0);
    std::ostringstream pin, pinErr;
    ASSERT_EQ(runVdriveCli({ "pin-code", d, "--user-id", "5" }, pin, pinErr), 0);
    EXPECT_EQ(pin.str(), "1005\n");

    // Build the file as the password tool does, with the administrator's public key.
    auto s = loadState(DrivePaths { dir / "d" }, nullptr);
    ASSERT_TRUE(s);
    const auto& p2 = s->pages[2].data;
    CryptoPP::Integer ea = HostSession::fromLe(p2.data()), na = HostSession::fromLe(p2.data() + 64);
    auto enc = [&](const Bytes& plain) {
        return HostSession::toLe(a_exp_b_mod_c(HostSession::fromLe(plain.data()), ea, na));
    };
    Bytes file(3072, 0);
    Bytes log(512, 0);
    log[24] = 1; // record 7.1: event 7
    log[25] = 7;
    std::memcpy(log.data() + 32, "PC-1", 4);
    log[504] = 1;
    log[505] = 7;
    log[506] = 1;
    log[509] = 1;
    log[510] = 1;
    for (int b = 0; b < 8; ++b) {
        Bytes block(log.begin() + b * 64, log.begin() + b * 64 + 64);
        Bytes c = enc(block);
        std::copy(c.begin(), c.end(), file.begin() + b * 64);
    }
    for (int p = 1; p < 5; ++p)
        for (int b = 0; b < 8; ++b) {
            Bytes c = enc(Bytes(64, 0));
            std::copy(c.begin(), c.end(), file.begin() + p * 512 + b * 64);
        }
    for (int half = 0; half < 2; ++half) {
        Bytes block(64, 0);
        std::copy(p2.begin() + 128 + 32 * half, p2.begin() + 160 + 32 * half, block.begin());
        std::memcpy(block.data() + 56, "KESTREL", 8);
        Bytes c = enc(block);
        std::copy(c.begin(), c.end(), file.begin() + 2560 + 64 * half);
    }
    writeLe32(file, 2688, 4242);
    std::memcpy(file.data() + 3000, "Bob", 3);
    std::memcpy(file.data() + 3064, "KESTREL", 8);
    std::ofstream(dir / "r.pwd", std::ios::binary).write(reinterpret_cast<const char*>(file.data()), 3072);

    std::ostringstream out, err;
    ASSERT_EQ(runVdriveCli({ "read-recovery", (dir / "r.pwd").string(), d }, out, err), 0) << err.str();
    EXPECT_NE(out.str().find("password: Hunter22\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("user-id: 4242\n"), std::string::npos);
    EXPECT_NE(out.str().find("id-name: Bob\n"), std::string::npos);
    EXPECT_NE(out.str().find("record 7.1 event 7"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("text \"PC-1\""), std::string::npos);

    file.resize(3000);
    std::ofstream(dir / "short.pwd", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), 3000);
    std::ostringstream out2, err2;
    EXPECT_EQ(runVdriveCli({ "read-recovery", (dir / "short.pwd").string(), d }, out2, err2), 1);
}

// The virtual drive can be every model of the tool's table, by either of its names,
// and knows the antivirus models by either product id.
TEST(Provisioning, ModelsAreThoseOfTheToolsTable)
{
    for (const auto& model : app::ModelTable) {
        SCOPED_TRACE(std::string(model.name));
        for (const std::string_view name : { model.name, model.listedName() }) {
            const auto found = findModel(std::string(name));
            ASSERT_TRUE(found);
            EXPECT_EQ(found->name, model.name);
            EXPECT_EQ(found->storagePid, model.storagePid);
            EXPECT_EQ(found->hidPid, model.hidPid);
        }
        for (const std::uint16_t pid : { model.storagePid, model.hidPid })
            EXPECT_EQ(antivirusModelOf(pid).has_value(), model.antivirus) << pid;
    }
    EXPECT_FALSE(findModel("QVX7-NONE"));
}

TEST(Provisioning, VendorIdOption)
{
    kxra::test::TempDir dir;
    std::ostringstream o, e, summary;
    ASSERT_EQ(runVdriveCli(
                  { "create", (dir / "d").string(), "--vendor-id", "1a2b", "--model", "QVX7-PKDLU3" }, o, e),
        0)
        << e.str();
    ASSERT_EQ(runVdriveCli({ "inspect", (dir / "d").string() }, summary, e), 0);
    EXPECT_NE(summary.str().find("usb id: 1a2b:018a"), std::string::npos) << summary.str();
}

TEST(Provisioning, PlugNeedsTheBusVariable)
{
    kxra::test::TempDir dir;
    std::ostringstream o, e;
    ASSERT_EQ(runVdriveCli({ "create", (dir / "d").string() }, o, e), 0);
    ::unsetenv("KXRA_VBUS");
    EXPECT_EQ(runVdriveCli({ "plug", (dir / "d").string() }, o, e), 1);
    ::setenv("KXRA_VBUS", (dir / "bus").c_str(), 1);
    EXPECT_EQ(runVdriveCli({ "plug", (dir / "d").string(), "--hid" }, o, e), 0) << e.str();
    ::unsetenv("KXRA_VBUS");
    VirtualDeviceBus bus(dir / "bus");
    EXPECT_EQ(bus.hidNodes().size(), 1u);
    EXPECT_EQ(runVdriveCli({ "unplug", (dir / "d").string() }, o, e), 0);
    EXPECT_TRUE(bus.usbDevices().empty());
    std::ostringstream help, helpErr;
    EXPECT_EQ(runVdriveCli({ "--help" }, help, helpErr), 0);
    EXPECT_NE(help.str().find("--initial-password TEXT"), std::string::npos);
}

} // namespace
} // namespace kxra::vdrive::test
