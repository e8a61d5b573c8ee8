// The line store's pages asked for ahead, on a thread of its own.
#include "text/PagesAhead.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <pthread.h>
#include <sys/mman.h>

namespace {
// The ranges handed over, in turn: the loader hands one block ahead of the one it writes in, so
// a few places are enough; with none free, the range is left to be had as it is written.
constexpr unsigned kPlaces = 4;
constexpr std::size_t kStep = std::size_t{128} << 10;  // asked for at a time; the stop is looked at between
constexpr unsigned kStopBit = 0x80000000u;             // in `handed`: the thread is to end
constexpr std::size_t kStackBytes = std::size_t{256} << 10;

struct Range {
    std::uint8_t* begin;
    std::uint8_t* end;
    bool failed;  // the kernel refused a page of it
};
Range ranges[kPlaces];
std::atomic<unsigned> handed{0};  // ranges handed over so far, and the stop bit
std::atomic<unsigned> done{0};    // ranges the thread is through with
pthread_t thread;
bool running = false;

void* HavePages(void*) {
    for (unsigned next = 0;; ++next) {
        unsigned now;
        while (((now = handed.load(std::memory_order_acquire)) & ~kStopBit) == next) {
            if ((now & kStopBit) != 0) return nullptr;
            handed.wait(now, std::memory_order_acquire);
        }
        Range& range = ranges[next % kPlaces];
        bool failed = false;
        for (std::uint8_t* at = range.begin; at < range.end && !failed; at += kStep) {
            if ((handed.load(std::memory_order_relaxed) & kStopBit) != 0) return nullptr;
            const std::size_t bytes = static_cast<std::size_t>(range.end - at) < kStep ? range.end - at : kStep;
#ifdef MADV_POPULATE_WRITE
            failed = madvise(at, bytes, MADV_POPULATE_WRITE) != 0;
#else
            failed = true;
#endif
        }
        range.failed = failed;
        done.store(next + 1, std::memory_order_release);
    }
}
}  // namespace

bool PagesAheadStart() {
    if (running) return true;
    handed.store(0);
    done.store(0);
    // The thread takes no signal: they are all the main thread's, as if there were no other.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    // A small stack: the thread only loops over madvise, and address space may be limited.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kStackBytes);
    running = pthread_create(&thread, &attributes, HavePages, nullptr) == 0;
    pthread_attr_destroy(&attributes);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return running;
}

int PagesAheadHand(std::uint8_t* begin, std::uint8_t* end) {
    const unsigned count = handed.load(std::memory_order_relaxed);
    if (!running || count - done.load(std::memory_order_acquire) >= kPlaces) return -1;
    ranges[count % kPlaces] = Range{begin, end, false};
    handed.store(count + 1, std::memory_order_release);
    handed.notify_one();
    return static_cast<int>(count);
}

PagesAhead PagesAheadState(int ticket) {
    if (ticket < 0 || static_cast<unsigned>(ticket) >= done.load(std::memory_order_acquire))
        return PagesAhead::kPending;
    // its place handed again since: what became of it is no longer kept
    if ((handed.load(std::memory_order_relaxed) & ~kStopBit) - static_cast<unsigned>(ticket) > kPlaces)
        return PagesAhead::kPending;
    return ranges[static_cast<unsigned>(ticket) % kPlaces].failed ? PagesAhead::kFailed : PagesAhead::kDone;
}

void PagesAheadStop() {
    if (!running) return;
    handed.fetch_or(kStopBit, std::memory_order_release);
    handed.notify_one();
    pthread_join(thread, nullptr);
    running = false;
}
