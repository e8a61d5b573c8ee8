// The memory figures the kernel writes, read as numbers.
#include "text/device/MemoryRoom.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace {
// The number at the start of text (after blanks), or -1.
std::int64_t Number(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i == text.size() || text[i] < '0' || text[i] > '9') return -1;
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value > (INT64_MAX - 9) / 10) return INT64_MAX;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// The line of text that begins at start, without its LF; start moves past it.
std::string_view NextLine(std::string_view text, std::size_t& start) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    return line;
}

// The value of the line "key value..." in a file of such lines, or -1.
std::int64_t Field(std::string_view text, std::string_view key) {
    for (std::size_t start = 0; start < text.size();) {
        std::string_view line = NextLine(text, start);
        if (line.size() > key.size() && line.substr(0, key.size()) == key &&
            (line[key.size()] == ' ' || line[key.size()] == ':'))
            return Number(line.substr(key.size() + 1));
    }
    return -1;
}
// A figure of a cgroup's memory.stat: v1's line for the cgroup and those below it, else the plain
// one (v2); 0 where there is neither.
std::int64_t StatFigure(std::string_view stat, std::string_view v1Total, std::string_view plain) {
    std::int64_t value = Field(stat, v1Total);
    if (value < 0) value = Field(stat, plain);
    return value < 0 ? 0 : value;
}
}  // namespace

std::int64_t MeminfoAvailable(std::string_view meminfo) {
    std::int64_t kilobytes = Field(meminfo, "MemAvailable");
    return kilobytes < 0 ? -1 : kilobytes * 1024;
}

std::int64_t CgroupRoom(std::string_view limit, std::string_view usage, std::string_view stat) {
    const std::int64_t max = Number(limit);
    // v1 says "no limit" with a number near 2^63 rounded to pages
    if (max < 0 || max >= (std::int64_t{1} << 62)) return -1;
    const std::int64_t used = Number(usage);
    if (used < 0) return -1;
    // The file cache that is neither mapped nor waiting to be written, active or not: the kernel
    // takes it back before it refuses the cgroup a page (a text read twice sits on the active list).
    const std::int64_t clean =
        StatFigure(stat, "total_inactive_file", "inactive_file") +
        StatFigure(stat, "total_active_file", "active_file") - StatFigure(stat, "total_mapped_file", "file_mapped") -
        StatFigure(stat, "total_dirty", "file_dirty") - StatFigure(stat, "total_writeback", "file_writeback");
    const std::int64_t room = max - used + (clean > 0 ? clean : 0);
    return room < 0 ? 0 : room;
}

std::string_view CgroupPath(std::string_view selfCgroup, bool& v2) {
    std::string_view unified;
    bool haveUnified = false;
    for (std::size_t start = 0; start < selfCgroup.size();) {
        std::string_view line = NextLine(selfCgroup, start);
        // hierarchy-id:controllers:path
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        std::string_view controllers = line.substr(first + 1, second - first - 1);
        std::string_view path = line.substr(second + 1);
        if (line.substr(0, first) == "0" && controllers.empty()) {
            unified = path;
            haveUnified = true;
            continue;
        }
        for (std::size_t c = 0; c <= controllers.size();) {
            std::size_t comma = controllers.find(',', c);
            if (comma == std::string_view::npos) comma = controllers.size();
            if (controllers.substr(c, comma - c) == "memory") {
                v2 = false;
                return path;
            }
            c = comma + 1;
        }
    }
    v2 = true;
    return haveUnified ? unified : std::string_view();
}

std::string ReadSmallFile(const std::string& path) {
    std::string text;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char chunk[4096];
    ssize_t got;
    while (text.size() < (1 << 16) && (got = read(fd, chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<std::size_t>(got));
    close(fd);
    return text;
}

std::int64_t CgroupTreeRoom(const std::string& root, std::string path, bool v2) {
    const char* limit = v2 ? "/memory.max" : "/memory.limit_in_bytes";
    const char* usage = v2 ? "/memory.current" : "/memory.usage_in_bytes";
    std::int64_t tightest = -1;
    for (;;) {
        const std::string dir = root + path;
        const std::int64_t room =
            CgroupRoom(ReadSmallFile(dir + limit), ReadSmallFile(dir + usage), ReadSmallFile(dir + "/memory.stat"));
        if (room >= 0) tightest = tightest < 0 ? room : std::min(tightest, room);
        if (path.empty() || path == "/") break;
        path.erase(path.find_last_of('/'));
    }
    return tightest;
}

std::int64_t TightestRoom(const std::string& root, std::string_view selfCgroup) {
    std::int64_t room = MeminfoAvailable(ReadSmallFile(root + "/proc/meminfo"));
    bool v2 = false;
    const std::string path(CgroupPath(selfCgroup, v2));
    if (path.empty()) return room;
    // v1's memory hierarchy; v2's, mounted alone or beside v1
    static constexpr const char* kMounts[] = {"/sys/fs/cgroup/memory", "/sys/fs/cgroup", "/sys/fs/cgroup/unified"};
    std::int64_t cgroup = -1;
    for (int i = v2 ? 1 : 0; i < (v2 ? 3 : 1) && cgroup < 0; ++i) cgroup = CgroupTreeRoom(root + kMounts[i], path, v2);
    if (cgroup >= 0) room = room < 0 ? cgroup : std::min(room, cgroup);
    return room;
}
