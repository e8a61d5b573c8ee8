// The text file through POSIX descriptors, and the memory figures from /proc and /sys.
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

#include "text/device/MemoryRoom.h"
#include "text/device/TextDevice.h"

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
    // The cgroup a process is in stays as it is while it loads: read which it is once.
    static const std::string selfCgroup = ReadSmallFile("/proc/self/cgroup");
    return TightestRoom("", selfCgroup);
}
