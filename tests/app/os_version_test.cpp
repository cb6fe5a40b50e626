#include "app/os_version.h"
#include "app/program_state.h"
#include "platform/fake/fake_host_info.h"

#include <gtest/gtest.h>

using namespace kxra::app;

namespace {

struct OsCase {
    const char* name;
    OsVersionRecord os;
    int osClass;
    int checkResult; // with Windows 9x allowed
    int kind; // when checkResult is 0
    std::uint32_t bit;
};

OsVersionRecord nt(std::uint32_t major, std::uint32_t minor, std::uint8_t product = 1, std::uint16_t arch = 0)
{
    OsVersionRecord os;
    os.platformId = PlatformNt;
    os.major = major;
    os.minor = minor;
    os.productType = product;
    os.nativeArchitecture = arch;
    return os;
}

OsVersionRecord nine(std::uint32_t minor, const char* servicePack)
{
    OsVersionRecord os;
    os.platformId = PlatformWindows9x;
    os.major = 4;
    os.minor = minor;
    os.servicePackText = servicePack;
    return os;
}

OsVersionRecord withoutNativeInfo(OsVersionRecord os)
{
    os.nativeInfo = false;
    return os;
}

class OsTable : public ::testing::TestWithParam<OsCase> { };

TEST_P(OsTable, ClassifiesChecksAndGivesTheSystemsBit)
{
    const OsCase& c = GetParam();
    EXPECT_EQ(ClassifyOs(c.os), c.osClass);
    int kind = -1;
    EXPECT_EQ(CheckOsVersion(c.os, &kind, true), c.checkResult);
    if (c.checkResult == 0) {
        EXPECT_EQ(kind, c.kind);
    }
    EXPECT_EQ(OsBit(c.os), c.bit);
}

INSTANTIATE_TEST_SUITE_P(Windows, OsTable,
    ::testing::Values(OsCase { "Win98", nine(10, " "), 0, 5, 0, 1 },
        OsCase { "Win98SE", nine(10, " A "), 1, 0, 3, 1 }, OsCase { "WinMe", nine(90, ""), 2, 0, 4, 2 },
        OsCase { "Win95", nine(0, ""), 0, 5, 0, 0 }, OsCase { "Win2000", nt(5, 0), 3, 0, 5, 4 },
        OsCase { "XP", nt(5, 1), 4, 0, 5, 8 }, OsCase { "XP64", nt(5, 2, 1, 9), 4, 0, 5, 16 },
        OsCase { "Server2003_32", nt(5, 2, 3, 0), 4, 0, 5, 128 },
        OsCase { "Server2003_64", nt(5, 2, 3, 9), 4, 0, 5, 256 },
        OsCase { "DomainController2003", nt(5, 2, 2, 0), 4, 0, 5, 128 },
        OsCase { "Vista32", nt(6, 0, 1, 0), 4, 0, 6, 32 }, OsCase { "Win7_64", nt(6, 1, 1, 9), 4, 0, 6, 64 },
        OsCase { "Win7_IA64_counts_as_32", nt(6, 1, 1, 6), 4, 0, 6, 32 },
        OsCase { "Win7_64_without_native_info", withoutNativeInfo(nt(6, 1, 1, 9)), 4, 0, 6, 32 },
        OsCase { "Server2008_32", nt(6, 0, 3, 0), 4, 0, 6, 512 },
        OsCase { "Server2008R2_64", nt(6, 1, 3, 9), 4, 0, 6, 1024 },
        OsCase { "Win8", nt(6, 2, 1, 9), 4, 0, 6, 64 },
        OsCase { "Win81_refused", nt(6, 3, 1, 9), 4, 3, 0, 64 },
        OsCase { "NT4_refused", nt(4, 0), 0, 2, 0, 0 },
        OsCase { "Win10_refused", nt(10, 0, 1, 9), 0, 2, 0, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckOsVersion, RefusesWindows9xUnlessAllowedAndNeedsTheKindOutput)
{
    int kind = -1;
    EXPECT_EQ(CheckOsVersion(nine(10, " A "), &kind, false), 2);
    EXPECT_EQ(kind, -1);
    EXPECT_EQ(CheckOsVersion(nt(5, 1), nullptr, true), 1);
    OsVersionRecord win32s;
    win32s.platformId = 0;
    win32s.major = 3;
    EXPECT_EQ(CheckOsVersion(win32s, &kind, true), 2);
}

TEST(ClassifyOs, GivesZeroWithoutAnyVersionInformation)
{
    OsVersionRecord os = nt(5, 1);
    os.extendedInfo = false;
    EXPECT_EQ(ClassifyOs(os), 4); // the short form is enough
    os.basicInfo = false;
    EXPECT_EQ(ClassifyOs(os), 0);
}

TEST(ReadOsEdition, ReadsServerFlagAndServicePackOnlyFromTheExtendedInformation)
{
    OsVersionRecord os = nt(5, 2, 3);
    os.servicePackMajor = 2;
    int server = -1, servicePack = -1;
    ASSERT_EQ(ReadOsEdition(os, &server, &servicePack), 1);
    EXPECT_EQ(server, 1);
    EXPECT_EQ(servicePack, 2);
    os.productType = 1;
    ASSERT_EQ(ReadOsEdition(os, &server, &servicePack), 1);
    EXPECT_EQ(server, 0);
    os.extendedInfo = false;
    EXPECT_EQ(ReadOsEdition(os, &server, &servicePack), 0);
}

TEST(LinuxHost, IsAnNt61WorkstationWithoutABitInTheForbiddenSystemsMask)
{
    kxra::platform::FakeHostInfo host;
    for (bool is64 : { false, true }) {
        host.m_is64Bit = is64;
        OsVersionRecord os = linuxHostRecord(host);
        EXPECT_EQ(OsBit(os), 0u);
        ProgramState state;
        fillOsClassification(state, os);
        EXPECT_EQ(state.OsClass, 4);
        EXPECT_EQ(state.OsKind, 6);
        EXPECT_EQ(state.IsServerOs, 0);
        EXPECT_EQ(state.IsWindows2000, 0);
    }
}

// The record a Windows host hands over through the host seam, as the program state
// and the forbidden-systems mask see it.
TEST(WindowsHost, ItsVersionRecordFillsTheClassificationAndGivesItsBit)
{
    struct Case {
        const char* name;
        kxra::platform::WindowsVersion version;
        int osClass, osKind, isWindows2000, isServer, servicePack;
        std::uint32_t bit;
    };
    auto windows = [](unsigned major, unsigned minor, unsigned product, unsigned arch, unsigned sp = 0) {
        kxra::platform::WindowsVersion v;
        v.major = major;
        v.minor = minor;
        v.productType = product;
        v.nativeArchitecture = arch;
        v.servicePackMajor = sp;
        return v;
    };
    kxra::platform::WindowsVersion noNativeInfo = windows(6, 1, 1, 9, 1);
    noNativeInfo.nativeInfo = false;
    const Case cases[] = {
        { "Windows 2000 SP4", windows(5, 0, 1, 0, 4), 3, 5, 1, 0, 4, 4 },
        { "XP SP3", windows(5, 1, 1, 0, 3), 4, 5, 0, 0, 3, 8 },
        { "Server 2003 32-bit", windows(5, 2, 3, 0, 2), 4, 5, 0, 1, 2, 128 },
        { "domain controller 2003 64-bit", windows(5, 2, 2, 9), 4, 5, 0, 1, 0, 256 },
        { "Windows 7 64-bit SP1", windows(6, 1, 1, 9, 1), 4, 6, 0, 0, 1, 64 },
        { "Windows 7 without native information", noNativeInfo, 4, 6, 0, 0, 1, 32 },
        { "Server 2008 R2", windows(6, 1, 3, 9), 4, 6, 0, 1, 0, 1024 },
        { "Windows 8 as newer systems report themselves", windows(6, 2, 1, 9), 4, 6, 0, 0, 0, 64 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kxra::platform::FakeHostInfo host;
        host.m_windows = c.version;
        const OsVersionRecord os = hostRecord(host);
        ProgramState state;
        fillOsClassification(state, os);
        EXPECT_EQ(state.OsClass, c.osClass);
        EXPECT_EQ(state.OsKind, c.osKind);
        EXPECT_EQ(state.IsWindows2000, c.isWindows2000);
        EXPECT_EQ(state.IsServerOs, c.isServer);
        EXPECT_EQ(state.ServicePackMajor, c.servicePack);
        EXPECT_EQ(OsBit(os), c.bit);
    }
}

} // namespace
