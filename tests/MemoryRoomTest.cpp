// The kernel's memory figures read as numbers.
#include <gtest/gtest.h>

#include "text/MemoryRoom.h"

namespace {
TEST(MemoryRoom, AvailableMemoryFromMeminfo) {
    EXPECT_EQ(MeminfoAvailable("MemTotal:       24576000 kB\nMemFree:  100 kB\nMemAvailable:   2048 kB\n"),
              2048 * 1024);
    EXPECT_EQ(MeminfoAvailable("MemTotal:       24576000 kB\n"), -1);  // kernels before 3.14
    EXPECT_EQ(MeminfoAvailable(""), -1);
}

TEST(MemoryRoom, CgroupRoomIsLimitLessUsagePlusInactiveFileCache) {
    struct Case { const char* limit; const char* usage; const char* stat; std::int64_t room; };
    const Case cases[] = {
        {"419430400\n", "104857600\n", "anon 90000000\ninactive_file 4096\nactive_file 8192\n", 314576896},  // v2
        {"419430400\n", "104857600\n", "cache 1\ntotal_inactive_file 8192\n", 314580992},                   // v1
        {"max\n", "104857600\n", "", -1},                                      // v2 without a limit
        {"9223372036854771712\n", "272736256\n", "", -1},                      // v1 without a limit
        {"1000\n", "5000\n", "", 0},                                           // over its limit
        {"", "", "", -1},                                                      // no such cgroup
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        EXPECT_EQ(CgroupRoom(c.limit, c.usage, c.stat), c.room);
    }
}

TEST(MemoryRoom, CgroupPathOfTheMemoryController) {
    bool v2 = true;
    EXPECT_EQ(CgroupPath("9:name=systemd:/\n4:memory:/jobs/42\n0::/\n", v2), "/jobs/42");
    EXPECT_FALSE(v2);
    EXPECT_EQ(CgroupPath("5:cpu,memory:/a\n", v2), "/a");
    EXPECT_FALSE(v2);
    EXPECT_EQ(CgroupPath("0::/user.slice/session-1.scope\n", v2), "/user.slice/session-1.scope");
    EXPECT_TRUE(v2);
    EXPECT_EQ(CgroupPath("", v2), "");
}
}  // namespace
