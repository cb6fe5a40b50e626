// The one value written into the antivirus program's settings file, and every other
// byte of that file left as it was.

#include "antivirus/wait_remove_setting.h"

#include <gtest/gtest.h>

#include <optional>

namespace kxra::antivirus {
namespace {

struct Case {
    const char* name;
    std::string ini;
    std::optional<std::string> expected; // nothing: the file stays as it is
};

TEST(WaitRemoveSetting, SetsOnlyAZeroValueAndKeepsEveryOtherByte)
{
    const Case cases[] = {
        { "non-zero value untouched", "[USBProtect]\r\nWaitRemove=120\r\nLang=ja\r\n", std::nullopt },
        { "negative counts as set", "[USBProtect]\r\nWaitRemove=-5\r\n", std::nullopt },
        { "zero replaced, blanks and other keys kept",
            "; admin\r\n[USBProtect]\r\nMode=2\r\n  waitremove = 0  \r\nX=1",
            "; admin\r\n[USBProtect]\r\nMode=2\r\n  waitremove = 300  \r\nX=1" },
        { "empty value reads 0", "[USBProtect]\nWaitRemove=\nY=2\n", "[USBProtect]\nWaitRemove=300\nY=2\n" },
        { "text value reads 0", "[usbprotect]\r\nWaitRemove=abc\r\n", "[usbprotect]\r\nWaitRemove=300\r\n" },
        { "key of another section ignored, added to ours before the blank line",
            "[Other]\r\nWaitRemove=9\r\n[USBProtect]\r\nA=1\r\n\r\n[Tail]\r\nB=2\r\n",
            "[Other]\r\nWaitRemove=9\r\n[USBProtect]\r\nA=1\r\nWaitRemove=300\r\n\r\n[Tail]\r\nB=2\r\n" },
        { "commented key does not count", "[USBProtect]\n;WaitRemove=5\n",
            "[USBProtect]\n;WaitRemove=5\nWaitRemove=300\n" },
        { "last line without a line break", "[USBProtect]\r\nA=1",
            "[USBProtect]\r\nA=1\r\nWaitRemove=300\r\n" },
        { "section missing", "[Other]\nA=1\n", "[Other]\nA=1\n[USBProtect]\nWaitRemove=300\n" },
        { "empty file", "", "[USBProtect]\r\nWaitRemove=300\r\n" },
        { "first of two keys counts", "[USBProtect]\r\nWaitRemove=0\r\nWaitRemove=7\r\n",
            "[USBProtect]\r\nWaitRemove=300\r\nWaitRemove=7\r\n" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(withWaitRemoveSet(c.ini), c.expected) << c.name;
}

TEST(WaitRemoveSetting, ReadsTheLeadingNumberAsTheProfileReaderDoes)
{
    EXPECT_EQ(readWaitRemove("[USBProtect]\nWaitRemove=45s\n"), 45);
    EXPECT_EQ(readWaitRemove("[ USBProtect ]\nWaitRemove =  12\n"), 12);
    EXPECT_EQ(readWaitRemove("[USBProtect]\nOther=1\n"), 0);
    EXPECT_NE(readWaitRemove("[USBProtect]\nWaitRemove=99999999999999\n"), 0);
}

} // namespace
} // namespace kxra::antivirus
