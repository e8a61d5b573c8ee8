// The text file's descriptor through POSIX, with every read request and where it went recorded,
// and a close or a memory figure set by the test.
#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <vector>

#include "fake/TextDeviceFake.h"
#include "text/device/TextDevice.h"

namespace {
std::vector<int> requests;
std::vector<const void*> places;
std::vector<int> readLengths;
std::size_t readsMade = 0;
int closeError = 0;
std::int64_t memoryRoom = -1;
std::int64_t laterRoom = -1;
int roomAsks = 0;
}  // namespace

void FakeTextDeviceReset() {
    requests.clear();
    places.clear();
    readLengths.clear();
    readsMade = 0;
    closeError = 0;
    memoryRoom = laterRoom = -1;
    roomAsks = 0;
}
const std::vector<int>& FakeTextDeviceRequests() { return requests; }
const std::vector<const void*>& FakeTextDeviceReadPlaces() { return places; }
void FakeTextDeviceReadLengths(std::vector<int> lengths) {
    readLengths = std::move(lengths);
    readsMade = 0;
}
void FakeTextDeviceCloseFails(int error) { closeError = error; }
void FakeMemoryRoom(std::int64_t first, std::int64_t later) {
    memoryRoom = first;
    laterRoom = later;
    roomAsks = 0;
}

int TextDeviceRead(int descriptor, std::uint8_t* buffer, int capacity, int) {
    requests.push_back(capacity);
    places.push_back(buffer);
    int length = capacity;
    if (readsMade < readLengths.size()) {
        length = readLengths[readsMade++];
        if (length == kTextNotReady) return kTextNotReady;
        length = std::clamp(length, 1, capacity);  // 0 would be the end of the file
    }
    return static_cast<int>(read(descriptor, buffer, static_cast<std::size_t>(length)));
}

int TextDeviceClose(int descriptor) {
    // Really closes the descriptor even when the test has set an error to return.
    close(descriptor);
    return closeError;
}

bool TextDeviceIsTerminal(int descriptor) { return isatty(descriptor) == 1; }

std::int64_t MemoryRoom() { return roomAsks++ == 0 ? memoryRoom : laterRoom; }
