#include "flow_harness.h"

#include "app/models.h"
#include "drive/hap_pages.h"
#include "flows/discovery_step.h"
#include "strings/message_ids.h"
#include "strings/string_format.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kxra::test {
namespace {

using flows::FlowStatus;
using flows::Layout;

struct LayoutCase {
    const char* name;
    vdrive::CreateOptions options;
    Layout layout;
    int titleId; // the title's text number
};

vdrive::CreateOptions withPassword(bool firstUseChange)
{
    vdrive::CreateOptions o;
    o.initialPassword.emplace("Start-123");
    o.firstUseChange = firstUseChange;
    return o;
}

TEST(Admission, ChoosesTheLayoutThePagesCallFor)
{
    vdrive::CreateOptions expired = withPassword(false);
    expired.validityDays = 30;
    expired.now = daysFromClockStart(-40); // the password was set 40 days ago

    const LayoutCase cases[] = {
        { "no password registered", {}, Layout::Register, strings::msg::RegisterTitleWithHint },
        { "change at first use", withPassword(true), Layout::Change, strings::msg::ChangeTitle },
        { "validity period over", expired, Layout::Change, strings::msg::ChangeTitle },
        { "registered password", withPassword(false), Layout::Unlock, strings::msg::UnlockTitle },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowHarness h(c.options);
        const auto result = h.admit();
        ASSERT_EQ(result.result.status, FlowStatus::Done);
        EXPECT_EQ(result.layout, c.layout);
        EXPECT_TRUE(h.state.SessionReady.load());
        EXPECT_EQ(h.flow.facts.Title, strings::format(c.titleId, { "1.80" }));
        EXPECT_EQ(h.ui.control(0).text, h.flow.facts.Title);
    }
}

} // namespace
} // namespace kxra::test

namespace kxra::test {
namespace {

// Checks of admission that end the process, with the message and the exit code.
TEST(Admission, EndsWhereTheDriveMayNotBeUsed)
{
    struct Case {
        const char* name;
        vdrive::CreateOptions options;
        flows::AdmissionOptions admission;
        int message;
        int exitCode;
    };
    vdrive::CreateOptions newer;
    newer.minVersion = std::make_pair(1, 81);
    vdrive::CreateOptions anyFileMissing;
    anyFileMissing.permittedFiles = { "C:\\nowhere\\a.txt", "C:\\nowhere\\b.txt" };
    anyFileMissing.anyFile = true;
    vdrive::CreateOptions usageOver;
    usageOver.usageExpiry = daysFromClockStart(-1);
    vdrive::CreateOptions antivirus;
    antivirus.model = "QVX7-PKDLU";
    flows::AdmissionOptions windows7;
    windows7.osBit = 64;

    const Case cases[] = {
        { "newer tool required", newer, {}, strings::msg::NewerToolRequired, 0 },
        { "permitted files missing", anyFileMissing, {}, strings::msg::PcNotAllowed, 0 },
        { "usage period over", usageOver, {}, strings::msg::UsageExpired, 0 },
        { "forbidden system", antivirus, windows7, strings::msg::OsNotPermitted, -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowHarness h(c.options);
        if (c.message == strings::msg::OsNotPermitted)
            h.editPage(3, [](drive::ConfigPage& p) { drive::HAP3(p).setForbiddenOsMask(64 | 2); });
        const auto result = h.admit(c.admission);
        EXPECT_EQ(result.result.status, FlowStatus::Ended);
        EXPECT_EQ(h.ui.exitCode(), c.exitCode);
        ASSERT_FALSE(h.ui.messages().empty());
        EXPECT_EQ(h.ui.messageIds().back(), c.message);
        EXPECT_FALSE(h.state.SessionReady.load());
    }
}

// Without a bit from the caller, admission takes the host's own: a Windows 7 64-bit
// host is refused by a page 3 that forbids bit 64, a Linux host (no bit) is not.
TEST(Admission, TheHostsOwnSystemMeetsTheForbiddenSystems)
{
    for (const bool windows7 : { true, false }) {
        SCOPED_TRACE(windows7 ? "Windows 7 64-bit" : "Linux");
        vdrive::CreateOptions antivirus;
        antivirus.model = "QVX7-PKDLU";
        FlowHarness h(antivirus);
        if (windows7) {
            platform::WindowsVersion version;
            version.major = 6;
            version.minor = 1;
            version.nativeArchitecture = 9;
            h.drive.services().host.m_windows = version;
        }
        h.editPage(3, [](drive::ConfigPage& p) { drive::HAP3(p).setForbiddenOsMask(64); });
        const auto result = h.admit({});
        const auto ids = h.ui.messageIds();
        const bool refused = std::find(ids.begin(), ids.end(), strings::msg::OsNotPermitted) != ids.end();
        if (!windows7) {
            EXPECT_EQ(result.result.status, FlowStatus::Done);
            EXPECT_FALSE(refused);
            continue;
        }
        EXPECT_EQ(result.result.status, FlowStatus::Ended);
        EXPECT_EQ(h.ui.exitCode(), -1);
        ASSERT_FALSE(ids.empty());
        EXPECT_EQ(ids.back(), strings::msg::OsNotPermitted);
    }
}

// Discovery as admission's first step: it tells the person nothing itself; what it has
// for the person is shown by the flow, which ends the process when no drive is usable.
TEST(Admission, DiscoveryFindsTheDriveOrIsToldAndEnds)
{
    for (const bool plugged : { true, false }) {
        SCOPED_TRACE(plugged ? "plugged" : "unplugged");
        FlowHarness h(withPassword(false));
        h.drive.services().host.m_privileged = true; // the pass-through route
        h.state.Device = {};
        if (!plugged) {
            ASSERT_TRUE(h.drive.unplug());
        }
        flows::AdmissionOptions options;
        options.discover = [&h] { return flows::RunDiscovery(h.ctx, h.stack.discovery); };
        const auto result = h.admit(options);
        if (plugged) {
            EXPECT_EQ(result.layout, Layout::Unlock);
            EXPECT_EQ(h.state.Device.path(), "vbus:KXTEST0000000001:1");
            EXPECT_TRUE(h.ui.messages().empty());
            continue;
        }
        EXPECT_EQ(result.result.status, FlowStatus::Ended);
        EXPECT_EQ(h.ui.exitCode(), -1);
        ASSERT_EQ(h.ui.messageIds(), std::vector<int> { strings::msg::DriveNotConnected });
        EXPECT_EQ(h.ui.messages()[0].args, std::vector<std::string> { std::string(app::AcceptedModelsText) });
    }
}

TEST(Admission, FirstAdmissionSetsDefaultsAndFixesPage3)
{
    vdrive::CreateOptions o = withPassword(false);
    o.fresh = true; // never seen by this tool
    o.failLimit = 0;
    o.minLength = 0;
    o.pinBase = 0x1234;
    FlowHarness h(o);
    h.editPage(3, [](drive::ConfigPage& p) {
        drive::HAP3 hap3(p);
        hap3.setManagementProtectMirror(0); // management unit not write-protected
        hap3.setFormatAtFailureLimit(true); // format on the next failure, with a pin base
    });
    ASSERT_EQ(h.admit().result.status, FlowStatus::Done);
    drive::ConfigPage p3 = h.page(3), p4 = h.page(4);
    const drive::HAP3 hap3(p3);
    const drive::HAP4 hap4(p4);
    EXPECT_EQ(hap3.failureLimit(), 10);
    EXPECT_EQ(hap3.antivirusChoiceLockedByte(), 1);
    EXPECT_EQ(hap3.autoLoginAllowedByte(), 1);
    EXPECT_EQ(hap4.minLengthRaw(), 4);
    EXPECT_TRUE(hap4.caseSensitive());
    EXPECT_EQ(hap3.managementProtectMirror(), 1) << "write-protected again";
    EXPECT_FALSE(hap3.formatAtFailureLimit());
    EXPECT_EQ(h.flow.facts.PolicyText, strings::format(strings::msg::PolicyLength, { "4" }));
}

TEST(Admission, PolicyTextListsTheMinimumsSet)
{
    vdrive::CreateOptions o;
    o.minLength = 6;
    o.minDigits = 2;
    o.minLetters = 1;
    o.caseInsensitive = true;
    FlowHarness h(o);
    ASSERT_EQ(h.admit().layout, Layout::Register);
    EXPECT_EQ(h.flow.facts.PolicyText,
        strings::format(strings::msg::PolicyLength, { "6" }) + strings::format(strings::msg::PolicyBreak, {})
            + strings::format(strings::msg::PolicyLetters, { "1" })
            + strings::format(strings::msg::PolicyDigits, { "2" })
            + strings::format(strings::msg::PolicyEnd, {}));
    EXPECT_EQ(h.flow.facts.CaseText, strings::format(strings::msg::CaseSensitiveNo, {}));
    EXPECT_EQ(h.ui.control(1185).text, h.flow.facts.PolicyText);
    EXPECT_FALSE(h.state.CaseSensitive);
}

// A usage period that ended on a drive that wipes: the verifier becomes "E" bytes, the
// user unit is reset, and the next start recognises the wiped drive by the marker.
TEST(Admission, UsageExpiryWipesTheUserUnit)
{
    vdrive::CreateOptions o = withPassword(false);
    o.firstUseChange = false;
    o.usageExpiry = daysFromClockStart(-3);
    o.wipeOnExpiry = true;
    FlowHarness h(o);
    const auto result = h.admit();
    EXPECT_EQ(result.result.status, FlowStatus::Ended);
    EXPECT_EQ(h.ui.exitCode(), 0);
    EXPECT_EQ(h.ui.messageIds().back(), strings::msg::UsageExpiredWiped) << h.ui.messages().back().text;
    EXPECT_EQ(h.ops.resets, 1);
    drive::ConfigPage p1 = h.page(1), p3 = h.page(3);
    drive::BigNumberBytes marker {};
    marker.fill('E');
    EXPECT_EQ(drive::HAP1(p1).verifier(), marker);
    EXPECT_FALSE(drive::HAP1(p1).hasPassword());
    EXPECT_EQ(drive::HAP3(p3).usageExpiredByte(), 1);
    EXPECT_EQ(h.userAreaPassword(), vdrive::kTemporaryPassword);

    // The next start stops at the marker, before any expiry check could wipe again.
    const std::size_t shown = h.ui.messages().size();
    EXPECT_EQ(h.admit().result.status, FlowStatus::Ended);
    EXPECT_EQ(h.ui.messages().size(), shown + 1);
    EXPECT_EQ(h.ui.messageIds().back(), strings::msg::UsageExpiredWiped);
    EXPECT_EQ(h.ops.resets, 1);
}

} // namespace
} // namespace kxra::test
