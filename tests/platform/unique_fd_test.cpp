#include "platform/linux/unique_fd.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <type_traits>
#include <unistd.h>

using kxra::platform::UniqueFd;

namespace {

bool isOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

int openNull()
{
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

static_assert(!std::is_copy_constructible_v<UniqueFd> && !std::is_copy_assignable_v<UniqueFd>);

TEST(UniqueFd, ClosesOnceWhereverTheDescriptorMoved)
{
    int raw = -1;
    {
        UniqueFd first(openNull());
        raw = first.get();
        ASSERT_TRUE(isOpen(raw));
        UniqueFd second(std::move(first));
        EXPECT_FALSE(first.valid());
        EXPECT_EQ(second.get(), raw);
        UniqueFd third;
        third = std::move(second);
        EXPECT_EQ(third.get(), raw);
        EXPECT_TRUE(isOpen(raw)) << "a move closes nothing";
    }
    EXPECT_FALSE(isOpen(raw)) << "closed when the last owner went";
}

TEST(UniqueFd, ResetClosesTheOldAndReleaseKeepsItOpen)
{
    UniqueFd fd(openNull());
    const int old = fd.get();
    fd.reset(openNull());
    EXPECT_FALSE(isOpen(old));
    const int kept = fd.release();
    EXPECT_FALSE(fd.valid());
    EXPECT_TRUE(isOpen(kept));
    ::close(kept);

    UniqueFd failed(::open("/nonexistent/kxra", O_RDONLY));
    EXPECT_FALSE(failed.valid()) << "a failed open holds nothing and closes nothing";
}

TEST(UniqueFd, CloseNowReportsTheResultAndLeavesNothingHeld)
{
    UniqueFd fd(openNull());
    const int raw = fd.get();
    EXPECT_TRUE(fd.close());
    EXPECT_FALSE(fd.valid());
    EXPECT_FALSE(isOpen(raw));
    EXPECT_TRUE(fd.close()) << "nothing held: nothing to fail";
}

} // namespace
