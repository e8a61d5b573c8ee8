#pragma once
// The text file's descriptor, once opened: read and closed; and how much memory the system can
// still give for its lines. The program links the real one; tests link one that records.
#include <cstdint>

constexpr int kTextNotReady = -2;

// One read request of capacity bytes: the number read, 0 at the end, -1 with errno set, or
// kTextNotReady when a signal came, or when the descriptor (which does not block) had nothing yet:
// that after a wait of up to timeoutMs for bytes to come, which the next call then reads.
int TextDeviceRead(int descriptor, std::uint8_t* buffer, int capacity, int timeoutMs);
int TextDeviceClose(int descriptor);  // 0, or the error code of a failed close
bool TextDeviceIsTerminal(int descriptor);
// The bytes the system can still give: the least of what the kernel reports available and the
// room left under the limit of every memory cgroup from the process's up; -1 where it cannot be told.
std::int64_t MemoryRoom();
