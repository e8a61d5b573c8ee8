#pragma once
// Controls of the text file's descriptor that tests link in place of the real one: real files,
// read and closed through POSIX, with the requests recorded.
#include <cstdint>
#include <vector>

void FakeTextDeviceReset();  // nothing recorded, closes succeed, the memory room unknown, reads whole
const std::vector<int>& FakeTextDeviceRequests();  // the size each read asked for
const std::vector<const void*>& FakeTextDeviceReadPlaces();  // where each read was to go
// The reads from now on, one entry each: at most that many bytes, as a pipe whose writer pauses
// gives them, or kTextNotReady for a read that finds nothing yet; whole reads after the last.
void FakeTextDeviceReadLengths(std::vector<int> lengths);
void FakeTextDeviceCloseFails(int error);  // closes from now on report this error code
// What MemoryRoom answers the first time and every time after; -1: cannot be told.
void FakeMemoryRoom(std::int64_t first, std::int64_t later);
inline void FakeMemoryRoom(std::int64_t bytes) { FakeMemoryRoom(bytes, bytes); }
