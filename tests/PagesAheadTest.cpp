// The helper thread that has the line store's pages ahead, and the loader's use of it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "fake/TextDeviceFake.h"
#include "support/Fixtures.h"
#include "text/PagesAhead.h"
#include "text/TextStore.h"

namespace {
// The kernel keeps one directory per live thread under /proc/self/task, named by its id, so the
// size is the thread count and two lists compared show which thread is new.
std::vector<std::string> Threads() {
    std::vector<std::string> ids;
    DIR* tasks = opendir("/proc/self/task");
    for (dirent* entry; (entry = readdir(tasks)) != nullptr;)
        if (entry->d_name[0] != '.') ids.emplace_back(entry->d_name);
    closedir(tasks);
    return ids;
}

// The signals a thread blocks, from its status in /proc.
std::uint64_t BlockedSignals(const std::string& thread) {
    std::ifstream status("/proc/self/task/" + thread + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigBlk:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
    // No such thread or no SigBlk line reads as nothing blocked, which fails the caller's check
    // instead of passing it.
    return 0;
}

// Polls every millisecond for at most 10 seconds. A range still unfinished then comes back as
// kPending, so the caller's comparison fails rather than the test hanging.
PagesAhead WaitForRange(int ticket) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    PagesAhead state;
    while ((state = PagesAheadState(ticket)) == PagesAhead::kPending && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return state;
}

TEST(PagesAhead, HasTheHandedPagesOnAThreadThatTakesNoSignal) {
    const std::size_t bytes = std::size_t{4} << 20;
    // Fresh anonymous memory has no pages behind it until something touches them, so pages found
    // resident later were brought in by the helper.
    auto* memory = static_cast<std::uint8_t*>(
        mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(memory, MAP_FAILED);
    const std::size_t pages = bytes / static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident(pages);

    const std::vector<std::string> before = Threads();
    EXPECT_EQ(PagesAheadHand(memory, memory + bytes), -1);  // not begun
    struct Ended {
        ~Ended() { PagesAheadStop(); }  // also where an assertion ends the test early
    } ended;
    ASSERT_TRUE(PagesAheadStart());
    const std::vector<std::string> running = Threads();
    ASSERT_EQ(running.size(), before.size() + 1);
    for (const std::string& thread : running) {
        // Threads that ran before the start are passed over: only the new one has to block the
        // signals.
        if (std::find(before.begin(), before.end(), thread) != before.end()) continue;
        // Signal n is bit n - 1 of the mask: SIGINT, 2, is 0x2 and SIGTERM, 15, is 0x4000.
        const std::uint64_t blocked = BlockedSignals(thread);
        for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGCHLD, SIGCONT, SIGTSTP, SIGTTIN,
                           SIGTTOU, SIGWINCH, SIGUSR1, SIGXFSZ})
            EXPECT_NE(blocked & std::uint64_t{1} << (signal - 1), 0u) << "signal " << signal;
    }

    const int ticket = PagesAheadHand(memory, memory + bytes);
    ASSERT_GE(ticket, 0);
    EXPECT_EQ(WaitForRange(ticket), PagesAhead::kDone);
    // mincore asks the kernel without touching the memory. Reading the bytes here would bring the
    // pages in and prove nothing.
    ASSERT_EQ(mincore(memory, bytes, resident.data()), 0);
    for (std::size_t page = 0; page < pages; ++page) ASSERT_TRUE(resident[page] & 1) << "page " << page;

    // pages that cannot be written are refused, and said so
    ASSERT_EQ(mprotect(memory, bytes, PROT_READ), 0);
    EXPECT_EQ(WaitForRange(PagesAheadHand(memory, memory + bytes)), PagesAhead::kFailed);

    PagesAheadStop();
    // Counted with no wait in between, so the thread must be gone when PagesAheadStop returns.
    EXPECT_EQ(Threads().size(), before.size());
    EXPECT_EQ(PagesAheadHand(memory, memory + bytes), -1);
    PagesAheadStop();  // again: nothing
    munmap(memory, bytes);
}

TEST(PagesAhead, LoaderBeginsTheThreadForBigBlocksAndEndsItWithTheLoad) {
    const std::size_t before = Threads().size();
    LoadTextFrom(NumberedText(100));  // small blocks only: no thread
    EXPECT_EQ(Threads().size(), before);

    // 78-byte lines: 4.8 MB, into the big blocks
    std::string text;
    for (int n = 0; n < 60000; ++n) text += std::string(78, static_cast<char>('a' + n % 26)) + "\r\n";
    int fd = memfd_create("lesemich-text", 0);
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    // The write left the offset at the end, where the loader would read nothing.
    lseek(fd, 0, SEEK_SET);
    static TextFile file;
    // A static keeps its value when the test is repeated in one process, so it starts afresh here.
    file = TextFile{};
    file.descriptor = fd;
    LoadResult result;
    // The highest count seen between parts. It has to be sampled during the load, as the thread is
    // gone once the load ends.
    std::size_t most = 0;
    while ((result = LoadTextPart(file)) == LoadResult::kReading) most = std::max(most, Threads().size());
    close(fd);
    EXPECT_EQ(result, LoadResult::kLoaded);
    EXPECT_EQ(most, before + 1);
    EXPECT_EQ(Threads().size(), before);
    EXPECT_EQ(StoredLines().size(), 60000u);

    // and where the room runs out on the way
    FakeTextDeviceReset();
    FakeMemoryRoom(1 << 30, 17 << 20);
    std::string more;
    // Eight times 4,800,000 bytes is 38,400,000, about 36.6 MB.
    for (int n = 0; n < 8; ++n) more += text;  // past the first look's 32 MB
    EXPECT_EQ(LoadTextFrom(more), LoadResult::kNoMemory);
    // A load that fails must end the thread too, not only one that reaches the end of the text.
    EXPECT_EQ(Threads().size(), before);
    FakeTextDeviceReset();
}
}  // namespace
