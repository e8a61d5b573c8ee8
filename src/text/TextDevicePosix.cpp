// The text file through POSIX descriptors, and the memory figures from /proc and /sys.
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

#include "text/MemoryRoom.h"
#include "text/TextDevice.h"

namespace {
// The whole of a small file of the kernel's, or empty.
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

// The tightest room of the cgroup and each of its parents up to the hierarchy's root.
std::int64_t CgroupRoomFromRoot(const std::string& root, std::string path, bool v2) {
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
}  // namespace

int TextDeviceRead(int descriptor, std::uint8_t* buffer, int capacity, int timeoutMs) {
    // Read first: poll on a FIFO that never had a writer reports nothing, while read gives its end.
    ssize_t got = read(descriptor, buffer, static_cast<std::size_t>(capacity));
    if (got >= 0) return static_cast<int>(got);
    if (errno == EINTR) return kTextNotReady;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    pollfd p{descriptor, POLLIN, 0};
    poll(&p, 1, timeoutMs);  // the keyboard gets its turn at least this often
    return kTextNotReady;
}

int TextDeviceClose(int descriptor) {
    // A close interrupted by a signal has still released the descriptor on Linux: no retry.
    int result = close(descriptor);
    return result == 0 || errno == EINTR ? 0 : errno;
}

bool TextDeviceIsTerminal(int descriptor) { return isatty(descriptor) == 1; }

std::int64_t MemoryRoom() {
    std::int64_t room = MeminfoAvailable(ReadSmallFile("/proc/meminfo"));
    // The cgroup a process is in stays as it is while it loads: read where it is once.
    static bool v2 = false;
    static const std::string path(CgroupPath(ReadSmallFile("/proc/self/cgroup"), v2));
    if (!path.empty()) {
        std::int64_t cgroup = -1;
        static constexpr const char* kRoots[] = {"/sys/fs/cgroup/memory", "/sys/fs/cgroup", "/sys/fs/cgroup/unified"};
        for (int i = v2 ? 1 : 0; i < (v2 ? 3 : 1) && cgroup < 0; ++i) cgroup = CgroupRoomFromRoot(kRoots[i], path, v2);
        if (cgroup >= 0) room = room < 0 ? cgroup : std::min(room, cgroup);
    }
    return room;
}
