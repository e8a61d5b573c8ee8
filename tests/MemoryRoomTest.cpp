// The kernel's memory figures read as numbers.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

#include "text/device/MemoryRoom.h"

namespace {
TEST(MemoryRoom, AvailableMemoryFromMeminfo) {
    EXPECT_EQ(MeminfoAvailable("MemTotal:       24576000 kB\nMemFree:  100 kB\nMemAvailable:   2048 kB\n"),
              2048 * 1024);
    EXPECT_EQ(MeminfoAvailable("MemTotal:       24576000 kB\n"), -1);  // kernels before 3.14
    EXPECT_EQ(MeminfoAvailable(""), -1);
}

TEST(MemoryRoom, CgroupRoomIsLimitLessUsagePlusCleanFileCache) {
    struct Case {
        const char* limit;
        const char* usage;
        const char* stat;
        std::int64_t room;
    };
    // clang-format off
    const Case cases[] = {
        {"419430400\n", "104857600\n", "anon 90000000\ninactive_file 4096\nactive_file 8192\n", 314585088},  // v2
        {"419430400\n", "104857600\n", "cache 1\ntotal_inactive_file 8192\n", 314580992},                   // v1
        // a text read twice: its cache on the active list, which the kernel still takes back
        {"209715200\n", "199229440\n", "active_file 157286400\ninactive_file 0\n", 167772160},             // v2
        {"209715200\n", "199229440\n", "active_file 1\ntotal_active_file 157286400\n", 167772160},        // v1
        // mapped, dirty and written-back cache is not room
        {"209715200\n", "199229440\n", "active_file 100\ninactive_file 100\nfile_mapped 50\nfile_dirty 20\n"
                                      "file_writeback 10\n", 10485880},                                            // v2
        {"209715200\n", "199229440\n", "total_active_file 100\ntotal_inactive_file 100\ntotal_mapped_file 50\n"
                                      "total_dirty 20\ntotal_writeback 10\n", 10485880},                          // v1
        {"209715200\n", "199229440\n", "active_file 10\nfile_mapped 50\n", 10485760},  // more mapped than cached
        {"max\n", "104857600\n", "", -1},                                      // v2 without a limit
        {"9223372036854771712\n", "272736256\n", "", -1},                      // v1 without a limit
        {"1000\n", "5000\n", "", 0},                                           // over its limit
        {"", "", "", -1},                                                      // no such cgroup
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        EXPECT_EQ(CgroupRoom(c.limit, c.usage, c.stat), c.room);
    }
}

TEST(MemoryRoom, TheTightestCgroupOnTheWayUpToTheRootCounts) {
    char name[] = "/tmp/lesemich-cgroup-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::string root = name;
    auto write = [](const std::string& path, const char* text) {
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text, f);
        std::fclose(f);
    };
    ASSERT_EQ(mkdir((root + "/jobs").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root + "/jobs/42").c_str(), 0755), 0);
    // the job's own limit leaves 300 MB; the one above it only 50 MB; the root has none
    write(root + "/memory.max", "max\n");
    write(root + "/memory.current", "999999999\n");
    write(root + "/jobs/memory.max", "1073741824\n");
    write(root + "/jobs/memory.current", "1021313024\n");
    write(root + "/jobs/42/memory.max", "419430400\n");
    write(root + "/jobs/42/memory.current", "104857600\n");
    EXPECT_EQ(CgroupTreeRoom(root, "/jobs/42", true), 52428800);
    write(root + "/jobs/memory.max", "max\n");
    EXPECT_EQ(CgroupTreeRoom(root, "/jobs/42", true), 314572800);  // the job's own then
    EXPECT_EQ(CgroupTreeRoom(root, "/no/such", true), -1);
    std::filesystem::remove_all(root);
}

TEST(MemoryRoom, TheLeastOfTheSystemsAndEveryCgroupsRoomCounts) {
    char name[] = "/tmp/lesemich-room-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::string root = name;
    auto write = [&](const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(root + path).parent_path());
        FILE* f = std::fopen((root + path).c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
    };
    auto meminfo = [&](int megabytes) {
        write("/proc/meminfo", "MemTotal: 99999999 kB\nMemAvailable: " + std::to_string(megabytes * 1024) + " kB\n");
    };
    constexpr std::int64_t kMb = 1 << 20;
    // v2: the job's cgroup leaves 300 MB, the one above it 200 MB
    write("/sys/fs/cgroup/jobs/memory.max", std::to_string(1024 * kMb));
    write("/sys/fs/cgroup/jobs/memory.current", std::to_string(824 * kMb));
    write("/sys/fs/cgroup/jobs/42/memory.max", std::to_string(400 * kMb));
    write("/sys/fs/cgroup/jobs/42/memory.current", std::to_string(100 * kMb));
    const char* v2 = "0::/jobs/42\n";
    meminfo(1000);
    EXPECT_EQ(TightestRoom(root, v2), 200 * kMb);  // the cgroups' room is the less
    meminfo(150);
    EXPECT_EQ(TightestRoom(root, v2), 150 * kMb);  // the system's is
    EXPECT_EQ(TightestRoom(root, ""), 150 * kMb);  // no cgroup named
    // v1's memory hierarchy, with a limit only on the way up
    write("/sys/fs/cgroup/memory/user/memory.limit_in_bytes", std::to_string(512 * kMb));
    write("/sys/fs/cgroup/memory/user/memory.usage_in_bytes", std::to_string(412 * kMb));
    EXPECT_EQ(TightestRoom(root, "5:memory:/user/session\n1:name=systemd:/user\n"), 100 * kMb);
    std::filesystem::remove(root + "/proc/meminfo");
    EXPECT_EQ(TightestRoom(root, v2), 200 * kMb);  // the system's cannot be told
    EXPECT_EQ(TightestRoom(root, "0::/elsewhere\n"), -1);
    std::filesystem::remove_all(root);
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
