#include "flow_harness.h"

#include "drive/hap_pages.h"
#include "strings/string_format.h"

#include <gtest/gtest.h>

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
    o.initialPassword = "Start-123";
    o.firstUseChange = firstUseChange;
    return o;
}

TEST(Admission, ChoosesTheLayoutThePagesCallFor)
{
    vdrive::CreateOptions expired = withPassword(false);
    expired.validityDays = 30;
    expired.now = daysFromClockStart(-40); // the password was set 40 days ago

    const LayoutCase cases[] = {
        { "no password registered", {}, Layout::Register, 57356 },
        { "change at first use", withPassword(true), Layout::Change, 57359 },
        { "validity period over", expired, Layout::Change, 57359 },
        { "registered password", withPassword(false), Layout::Unlock, 57526 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowHarness h(c.options);
        const auto result = h.admit();
        ASSERT_EQ(result.result.status, FlowStatus::Done);
        EXPECT_EQ(result.layout, c.layout);
        EXPECT_TRUE(h.drive.state().SessionReady.load());
        EXPECT_EQ(h.flow.facts.Title, strings::format(c.titleId, { "1.80" }));
        EXPECT_EQ(h.ui.control(0).text, h.flow.facts.Title);
    }
}

} // namespace
} // namespace kxra::test
