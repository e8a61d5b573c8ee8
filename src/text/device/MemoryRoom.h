#pragma once
// Reading the kernel's memory figures: /proc/meminfo and a memory cgroup's files; pure but for
// the two that read the files.
#include <cstdint>
#include <string>
#include <string_view>

// MemAvailable of /proc/meminfo in bytes, or -1.
std::int64_t MeminfoAvailable(std::string_view meminfo);
// What a cgroup can still take: its limit less its usage, the clean file cache of its stat
// (which the kernel reclaims before it refuses a charge) counted as room; -1 for no limit
// ("max", or v1's huge one).
std::int64_t CgroupRoom(std::string_view limit, std::string_view usage, std::string_view stat);
// The memory cgroup's path in /proc/self/cgroup: v1's "memory" line, else v2's "0::" line.
std::string_view CgroupPath(std::string_view selfCgroup, bool& v2);
// The whole of a small file of the kernel's, or empty.
std::string ReadSmallFile(const std::string& path);
// The tightest room of the cgroup at root + path and of each cgroup above it up to root; -1 where
// none of them has a limit.
std::int64_t CgroupTreeRoom(const std::string& root, std::string path, bool v2);
// The bytes the system can still give a process of the memory cgroup selfCgroup names (as
// /proc/self/cgroup has it): the least of what the kernel reports available and of the room of
// every cgroup on the way up, read from the files under root ("" for the system's own); -1 where
// none of them tells.
std::int64_t TightestRoom(const std::string& root, std::string_view selfCgroup);
