// The operation log tells the administrator what happened, in order: each wrong
// password is event 5 then event 1; the attempt that locks the drive adds event 6; a
// locked drive refuses further attempts without logging them.

#include "flow_harness.h"

#include <gtest/gtest.h>

namespace kxra::test {
namespace {

TEST(OperationLogEvents, WrongPasswordsThenTheLockInOrder)
{
    vdrive::CreateOptions o;
    o.initialPassword = "Right-pw1";
    o.firstUseChange = false;
    o.failLimit = 2;
    FlowHarness h(o);
    ASSERT_EQ(h.admit().layout, flows::Layout::Unlock);
    EXPECT_EQ(h.unlock("Wrong-pw1").outcome, flows::UnlockOutcome::WrongPassword);
    EXPECT_EQ(h.loggedEvents(), (std::vector<int> { 5, 1 }));
    EXPECT_EQ(h.unlock("Wrong-pw2").outcome, flows::UnlockOutcome::WrongPassword);
    EXPECT_EQ(h.unlock("Wrong-pw3").outcome, flows::UnlockOutcome::Locked);
    EXPECT_EQ(h.loggedEvents(), (std::vector<int> { 5, 1, 5, 1, 5, 1, 6 }));
    EXPECT_EQ(h.unlock("Right-pw1").outcome, flows::UnlockOutcome::Locked);
    EXPECT_EQ(h.loggedEvents(), (std::vector<int> { 5, 1, 5, 1, 5, 1, 6 })) << "refused before any check";
}

} // namespace
} // namespace kxra::test
