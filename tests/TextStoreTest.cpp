// Loading the text file into the line list.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <fstream>

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "fake/TextDeviceFake.h"
#include "support/Fixtures.h"
#include "text/device/TextDevice.h"
#include "text/TextFile.h"
#include "text/Loader.h"
#include "text/TextStore.h"

namespace {
using Lines = std::vector<std::string>;

// Lines of 78 bytes and CR LF, each "L<n>" and then x: a line in the store costs 80 bytes.
std::string LongLines(int count) {
    std::string text;
    for (int n = 1; n <= count; ++n) {
        const std::string number = "L" + std::to_string(n);
        text += number + std::string(78 - number.size(), 'x') + "\r\n";
    }
    return text;
}

// The same lines ended by LF alone.
std::string LfLines(std::string text) {
    std::string lines;
    for (char byte : text)
        if (byte != '\r') lines += byte;
    return lines;
}

TEST(LoadText, ReadsTheLineFormat) {
    struct Case {
        const char* name;
        std::string bytes;
        Lines lines;
    };
    const std::string eighty(80, 'x');
    // clang-format off
    const Case cases[] = {
        {"empty file", "", {""}},
        {"CR LF", "A\r\n", {"A"}},
        {"CR LF CR LF", "A\r\n\r\n", {"A", ""}},
        {"CR alone", "A\rB", {"A", "B"}},
        {"CR CR LF", "A\r\r\n", {"A", ""}},
        {"lone LF ends a line", "A\nB\r\n", {"A", "B"}},
        {"LF line ends", "one\ntwo\nthree\n", {"one", "two", "three"}},
        {"LF CR is two line ends", "A\n\rB", {"A", "", "B"}},
        {"last line without line end", "A\r\nB", {"A", "B"}},
        {"100 bytes keep 80", std::string(100, 'x') + "\r\nB\r\n", {eighty, "B"}},
        {"exactly 80", eighty + "\r\n", {eighty}},
        {"0x1A after a line end", "A\r\n\x1A" "B\r\n", {"A"}},
        // windows of a few lines each, then windows of many: every line of both kept
        {"short lines, then empty ones", [] {
             std::string bytes;
             for (int i = 0; i < 4; ++i) bytes += std::string(30, 'a') + "\r\n";
             for (int i = 0; i < 64; ++i) bytes += "\r\n";
             return bytes + "Z\r\n";
         }(),
         [] {
             Lines lines(4, std::string(30, 'a'));
             lines.resize(4 + 64);
             lines.push_back("Z");
             return lines;
         }()},
        {"0x1A after a long line's CR LF", std::string(100, 'x') + "\r\n\x1A" "B\r\n", {eighty}},
        {"0x1A inside a line", "AB\x1A" "A\r\n", {"AB"}},
        {"0x1A first", "\x1A" "A", {""}},
        {"0x1A in the skipped rest of a long line", std::string(90, 'x') + "\x1A" "B", {eighty}},
        {"0xFA line", "\xFA\r\nB", {"\xFA", "B"}},
        {"bytes kept as they are", "\x01\x07\x08\x09\x1B[2J\xC9\xCD\xBB", {"\x01\x07\x08\x09\x1B[2J\xC9\xCD\xBB"}},
        {"NUL kept", std::string("A\0B", 3), {std::string("A\0B", 3)}},
        // a long line among short ones, its end in a later 64-byte window than its start
        {"short, long, short lines", "A\r\n" + std::string(150, 'x') + "\rB\rC\r\nD\r\n",
         {"A", eighty, "B", "C", "D"}},
        {"short lines after a long one ending on CR", std::string(60, 'y') + "\r\n" + std::string(90, 'x') +
                                                          "\r" + std::string(40, 'z') + "\rB\r\n",
         {std::string(60, 'y'), eighty, std::string(40, 'z'), "B"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadTextFrom(c.bytes);
        EXPECT_EQ(StoredLines(), c.lines);
    }
}

TEST(LoadText, RunsOfLinesEndWhereTheFormatSays) {
    // Texts of equal lines with one byte set otherwise, at every place of the first 64-byte
    // windows, around the end of the first read and inside the second: the lines taken as a run
    // (CR LF lines where they were read, LF lines copied from the buffer after a first read of
    // them, empty lines a window at once) must stop exactly where the format says, whatever
    // stands there and wherever a window or a read ends.
    for (const char* end : {"\r\n", "\n"}) {
        for (int length : {0, 1, 30, 63, 79, 80}) {
            for (const auto& [from, to] : {std::pair{0, 140}, {12770, 12830}, {12900, 13040}}) {
                std::string text;
                while (text.size() < static_cast<std::size_t>(to) + 200)
                    text += std::string(static_cast<std::size_t>(length), 'a') + end;
                for (int at = from; at < to; ++at) {
                    for (char byte : {'\n', '\r', '\x1A', 'x'}) {
                        std::string bytes = text;
                        bytes[static_cast<std::size_t>(at)] = byte;
                        LoadTextFrom(bytes);
                        ASSERT_TRUE(ListHolds(FormatLines(bytes))) << (end[0] == '\n' ? "LF" : "CR LF") << " lines of "
                                                                   << length << ", byte " << int{byte} << " at " << at;
                    }
                }
            }
        }
    }
}

TEST(LoadText, EmptyLinesEndWhereverTheyBeginAndEndInAWindow) {
    // A line of every length up to two windows, then empty CR LF lines, as many as fill a
    // window or two and a few either side, then a line and an empty one more: however the empty
    // ones fall in the windows, each is one line, and the lines around them are whole.
    for (int before = 0; before <= 130; ++before) {
        for (int empty = 1; empty <= 70; ++empty) {
            std::string text = std::string(static_cast<std::size_t>(before), 'a') + "\r\n";
            for (int i = 0; i < empty; ++i) text += "\r\n";
            text += "bbbb\r\n\r\nc";
            LoadTextFrom(text);
            ASSERT_TRUE(ListHolds(FormatLines(text))) << before << " bytes, then " << empty << " empty lines";
        }
    }
}

TEST(LoadText, ALineTooLongToStayEndsWhereverItsCrLfFallsAndTheNextBeginsAfterIt) {
    // A CR LF line after one too long to stay where it was read, its CR LF at every place of
    // the first windows: the first that can stay again begins after that LF, also where the CR
    // was the last byte of a window and its LF the first of the next.
    for (int length : {81, 82, 100, 200}) {
        for (int shift = 0; shift < 2 * 64; ++shift) {
            std::string text = std::string(static_cast<std::size_t>(shift), 'p') + "\r\n" +
                               std::string(static_cast<std::size_t>(length), 'x') + "\r\n";
            for (int i = 0; i < 4; ++i) text += "next\r\n";
            LoadTextFrom(text);
            ASSERT_TRUE(ListHolds(FormatLines(text))) << "a line of " << length << " after " << shift;
        }
    }
}

TEST(LoadText, AWindowWithNoLineEndCarriesNoCrOfTheWindowBefore) {
    // A CR that ends a window, then a window with no line end at all: the LF after it is a line
    // end of its own, not the CR's, wherever the windows fall.
    for (int shift = 0; shift < 64; ++shift) {
        const std::string text = std::string(static_cast<std::size_t>(shift), 'p') + std::string(63, 'a') + "\r" +
                                 std::string(64, 'b') + "\nc\r\n";
        for (const std::vector<int>& reads : {std::vector<int>{}, std::vector<int>{kReadBufferSize}}) {
            LoadTextFrom(text, reads);
            ASSERT_TRUE(ListHolds(FormatLines(text))) << "after " << shift;
        }
    }
}

TEST(LoadText, ReadsEndingAnywhereAroundALineEndGiveTheLinesTheFormatSays) {
    // A full first read, then one that ends at every place around a line end, a 0x1A or an
    // 80-byte line, sometimes after a read that found nothing yet. The lines are 64 bytes with
    // their ends, so that what the first read left in the buffer past the second one's end is a
    // CR LF where the second one's own CR LF would stand: a look past a read's end takes it.
    const std::pair<const char*, std::string> firsts[] = {
        {"CR LF lines", std::string(62, 'a') + "\r\n"},  // read into the store itself
        {"LF lines", std::string(63, 'a') + "\n"},        // read into the buffer
    };
    // clang-format off
    const std::pair<const char*, std::string> features[] = {
        {"CR LF", "\r\n"}, {"CR", "\r"}, {"LF", "\n"}, {"LF CR", "\n\r"}, {"CR CR LF", "\r\r\n"},
        {"0x1A", "\x1A"}, {"CR 0x1A", "\r\x1A"}, {"80-byte line", std::string(80, 'x') + "\r\n"},
        {"81-byte line", std::string(81, 'x') + "\r"},
    };
    // clang-format on
    std::string lines;
    for (int i = 0; i < 4; ++i) lines += std::string(62, 'b') + "\r\n";
    for (const auto& [firstName, firstLine] : firsts) {
        std::string first;
        while (first.size() < static_cast<std::size_t>(kReadBufferSize)) first += firstLine;
        for (const auto& [featureName, feature] : features) {
            const std::string text = first + lines + std::string(30, 'c') + feature + lines;
            const int featureAt = static_cast<int>(lines.size()) + 30;  // in the second read
            for (int cut = featureAt - 100; cut <= featureAt + 100; ++cut) {
                for (bool pause : {false, true}) {
                    std::vector<int> reads{kReadBufferSize, cut};
                    if (pause) reads.insert(reads.begin() + 1, kTextNotReady);
                    EXPECT_EQ(LoadTextFrom(text, reads), LoadResult::kLoaded);
                    ASSERT_TRUE(ListHolds(FormatLines(text))) << firstName << ", " << featureName << ", second read "
                                                              << cut << (pause ? " after a pause" : "");
                }
            }
        }
    }
}

TEST(LoadText, ReadsOfEveryLengthGiveTheSameLines) {
    // A text of every kind of line, read in pieces of one length each time, from 1 byte on.
    std::string text;
    for (int n = 0; n < 300; ++n) {
        text += std::string(static_cast<std::size_t>(n * 7 % 97), static_cast<char>('a' + n % 26));
        text += n % 5 == 0 ? "\n" : n % 7 == 0 ? "\r" : "\r\n";
    }
    for (int length : {1, 2, 3, 63, 64, 65, 79, 80, 81, 82, 127, 1000, 4095}) {
        EXPECT_EQ(LoadTextFrom(text, std::vector<int>(text.size(), length)), LoadResult::kLoaded);
        EXPECT_TRUE(ListHolds(FormatLines(text))) << "reads of " << length;
    }
}

TEST(LoadText, TheListHoldsEveryLineLinkedBothWaysAndClosedByOneEndMarker) {
    // A few lines; 60,000 of 78 bytes, through the small blocks at the start into the big ones;
    // 20,000 short ones, more than one block of lines.
    const std::pair<const char*, std::string> texts[] = {{"three lines", "A\r\nB\r\nC\r\n"},
                                                         {"60,000 long lines", LongLines(60000)},
                                                         {"20,000 short lines", NumberedText(20000)},
                                                         {"60,000 long LF lines", LfLines(LongLines(60000))},
                                                         {"20,000 short LF lines", LfLines(NumberedText(20000))}};
    for (const auto& [name, text] : texts) {
        SCOPED_TRACE(name);
        LoadTextFrom(text);
        EXPECT_TRUE(ListHolds(FormatLines(text)));
    }
}

TEST(LoadText, LineEndsAndEndOfTextAcrossAReadBoundary) {
    struct Case {
        const char* name;
        std::string tail;
        Lines after;
    };
    // The first read ends after a first line of 12,799 bytes (80 kept) and one byte more.
    // clang-format off
    const Case cases[] = {
        {"CR | LF is one line end", "\r|\nB\r\n", {"B"}},
        {"CR | CR LF is one empty line", "\r|\r\nB", {"", "B"}},
        {"CR | 0x1A ends the text", "\r|\x1A" "B\r\n", {}},
        {"x | 0x1A ends the line and the text", "x|\x1A" "B", {}},
        {"CR LF | 0x1A", "\r\n|\x1A" "B", {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string head = c.tail.substr(0, c.tail.find('|'));
        std::string rest = c.tail.substr(c.tail.find('|') + 1);
        std::string bytes(static_cast<std::size_t>(kReadBufferSize) - head.size(), 'a');
        bytes += head;
        ASSERT_EQ(bytes.size(), static_cast<std::size_t>(kReadBufferSize));
        bytes += rest;
        LoadTextFrom(bytes);
        Lines want{std::string(80, 'a')};
        want.insert(want.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(StoredLines(), want);
    }
}

TEST(LoadText, ReadsThatEndOnTheCrOfACrLfStillGoIntoTheStore) {
    // Short CR LF lines, each read ending on a CR whose LF begins the next: every read goes into
    // the store where its lines stay, none into the read buffer (which would be the same place
    // again and again), and the lines are those of the text.
    std::string text;
    for (int n = 0; n < 400; ++n) text += std::string(30, static_cast<char>('a' + n % 26)) + "\r\n";
    std::vector<int> reads{31};  // to the first CR; then 3,200 bytes, from an LF to a CR each
    reads.resize(5, 3200);
    FakeTextDeviceReset();
    EXPECT_EQ(LoadTextFrom(text, reads), LoadResult::kLoaded);
    EXPECT_TRUE(ListHolds(FormatLines(text)));
    const std::vector<const void*>& places = FakeTextDeviceReadPlaces();
    ASSERT_GE(places.size(), 5u);
    for (std::size_t i = 1; i < places.size(); ++i)
        EXPECT_GT(places[i], places[i - 1]) << "read " << i << " went where one before it did";
}

TEST(LoadText, ReadsInRequestsOf12800Bytes) {
    // A pipe delivers what each request asks for, as far as it holds: short reads come too.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes += std::string(30, static_cast<char>('a' + i % 26)) + "\r\n";
    FakeTextDeviceReset();
    static TextFile file;
    file = TextFile{};
    file.descriptor = fds[0];
    ASSERT_EQ(write(fds[1], bytes.data(), 20000), 20000);
    const pid_t writer = fork();
    if (writer == 0) {  // the rest a little later, so one read comes back short
        usleep(20000);
        _exit(write(fds[1], bytes.data() + 20000, bytes.size() - 20000) < 0);
    }
    close(fds[1]);
    EXPECT_EQ(LoadText(file), LoadResult::kLoaded);
    waitpid(writer, nullptr, 0);
    close(fds[0]);
    EXPECT_EQ(StoredLines().size(), 1000u);
    EXPECT_EQ(StoredLines()[999], std::string(30, static_cast<char>('a' + 999 % 26)));
    ASSERT_GE(FakeTextDeviceRequests().size(), 3u);
    for (int request : FakeTextDeviceRequests()) EXPECT_EQ(request, 12800);
}

TEST(LoadText, ReadErrorAndMemoryThatRunsOutAreReportedNotActedOn) {
    // A directory opens for reading but cannot be read: EISDIR.
    static TextFile file;
    file = TextFile{};
    file.descriptor = open("/", O_RDONLY);
    EXPECT_EQ(LoadText(file), LoadResult::kReadFailed);
    EXPECT_EQ(file.error, EISDIR);
    close(file.descriptor);

    FakeTextDeviceReset();
    FakeMemoryRoom((16 << 20) + (32 << 10));  // room for the first 64 KB block, but not beside the margin
    file = TextFile{};
    file.descriptor = open("/dev/null", O_RDONLY);
    EXPECT_EQ(LoadText(file), LoadResult::kNoMemory);
    close(file.descriptor);
    FakeTextDeviceReset();
}

// Loads a text of 2,000 lines in a child whose madvise(MADV_POPULATE_WRITE) fails with `error`, as
// a seccomp policy that does not allow the call answers: 0 where the lines all came, 1 where
// the load was refused for memory, 2 otherwise.
int LoadWherePopulateFailsWith(int error) {
    const pid_t child = fork();
    if (child == 0) {
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_madvise, 0, 3),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args) + 2 * sizeof(std::uint64_t)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 23 /* MADV_POPULATE_WRITE */, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            _exit(3);
        const std::string text = NumberedText(2000);
        const LoadResult result = LoadTextFrom(text);
        if (result == LoadResult::kNoMemory) _exit(1);
        _exit(result == LoadResult::kLoaded && ListHolds(FormatLines(text)) ? 0 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LoadText, OnlyARefusalOfThePagesForWantOfMemoryIsNoMemory) {
    // Any other refusal means the pages come one write at a time, as without the call.
    const std::pair<int, int> cases[] = {{EINVAL, 0}, {EPERM, 0}, {ENOSYS, 0}, {EAGAIN, 0}, {ENOMEM, 1}};
    for (auto [error, outcome] : cases) EXPECT_EQ(LoadWherePopulateFailsWith(error), outcome) << "errno " << error;
}

// Address space for 60 MB more than the process has: no 64 MB region, but 2 MB ones, enough for
// the lines of 8 MB of text. The exit status: 0 where they all loaded.
[[noreturn]] void LoadUnderATightAddressSpace() {
    const std::string text = NumberedText(700000);
    FakeTextDeviceReset();
    FakeMemoryRoom(1 << 30);
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const auto limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{60} << 20);
    rlimit space{};
    space.rlim_cur = space.rlim_max = limit;
    if (setrlimit(RLIMIT_AS, &space) != 0) std::_Exit(90);
    const LoadResult result = LoadTextFrom(text);
    int lines = 0;
    for (const TextLine* line = firstLine; LineAfter(line) != nullptr; line = LineAfter(line)) ++lines;
    std::_Exit(result == LoadResult::kLoaded && lines == 700000 ? 0 : 1 + (result == LoadResult::kNoMemory));
}

TEST(LoadTextDeathTest, WhereNoWholeRegionCanBeHadTheLinesGoIntoSmallerOnes) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow takes more address space than any limit here";
#endif
    EXPECT_EXIT(LoadUnderATightAddressSpace(), ::testing::ExitedWithCode(0), "");
}

TEST(LoadText, LinesBeyondTheMemoryTheSystemCanGiveAreRefused) {
    // The room is asked for before every 32 MB of lines at the most: there is some at first,
    // then none.
    const std::string text = LongLines(420000);  // more than 32 MB of lines
    FakeTextDeviceReset();
    FakeMemoryRoom(1 << 30, 17 << 20);
    EXPECT_EQ(LoadTextFrom(text), LoadResult::kNoMemory);
    FakeTextDeviceReset();
    EXPECT_EQ(LoadTextFrom(text), LoadResult::kLoaded);  // with the room unknown, as where the kernel does not tell
    EXPECT_EQ(StoredLines().size(), 420000u);
    // Less room than the margin itself is none at all, not a room that cannot be told.
    FakeMemoryRoom(8 << 20);
    EXPECT_EQ(LoadTextFrom("a small text\r\n"), LoadResult::kNoMemory);
    FakeTextDeviceReset();
}

TEST(LoadText, TightRoomLoadsWhatFitsAndAsksAgainSooner) {
    // 24 MB of room: 8 MB beside the margin, four blocks' worth before the next look, which finds none.
    const std::string text = LongLines(125000);  // five blocks of lines
    for (auto [later, result] :
         {std::pair{std::int64_t{17} << 20, LoadResult::kNoMemory}, {std::int64_t{24} << 20, LoadResult::kLoaded}}) {
        FakeTextDeviceReset();
        FakeMemoryRoom(24 << 20, later);
        EXPECT_EQ(LoadTextFrom(text), result);
    }
    FakeTextDeviceReset();
    FakeMemoryRoom(20 << 20);  // 4 MB beside the margin: enough for a small text
    LoadTextFrom("a small text\r\n");
    EXPECT_EQ(StoredLines(), Lines{"a small text"});
    FakeTextDeviceReset();
}

class TextFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/lesemich-dir-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        ASSERT_EQ(getcwd(previous, sizeof previous), previous);
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(previous), 0);
        ASSERT_EQ(system(("rm -rf " + dir).c_str()), 0);
    }
    static void Make(const char* name, const char* text) {
        int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, text, strlen(text)), static_cast<ssize_t>(strlen(text)));
        close(fd);
    }
    static std::string OpenAndLoad() {
        static TextFile file;
        if (!OpenTextFile(file)) return "(none)";
        LoadText(file);
        EXPECT_EQ(CloseTextFile(file), 0);
        return StoredLines()[0];
    }
    std::string dir;
    char previous[4096];
};

TEST_F(TextFileTest, PrefersTheExactNameThenTheFirstOtherCaseInByteOrder) {
    EXPECT_EQ(OpenAndLoad(), "(none)");
    Make("lesemich.dat.bak", "backup");
    EXPECT_EQ(OpenAndLoad(), "(none)");
    Make("lesemich.DAT", "lower");
    Make("LESEMICH.DAT", "upper");
    EXPECT_EQ(OpenAndLoad(), "upper");  // 'L' sorts before 'l'
    Make("lesemich.dat", "exact");
    EXPECT_EQ(OpenAndLoad(), "exact");
}

TEST_F(TextFileTest, FifoWithoutWriterIsAnEmptyText) {
    ASSERT_EQ(mkfifo("lesemich.dat", 0600), 0);
    EXPECT_EQ(OpenAndLoad(), "");
    EXPECT_EQ(StoredLines().size(), 1u);
}

TEST_F(TextFileTest, OpensReadOnly) {
    Make("lesemich.dat", "text");
    static TextFile file;
    ASSERT_TRUE(OpenTextFile(file));
    EXPECT_EQ(fcntl(file.descriptor, F_GETFL) & O_ACCMODE, O_RDONLY);
    // Reads that would wait give the keyboard its turn instead.
    EXPECT_NE(fcntl(file.descriptor, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(CloseTextFile(file), 0);
}
}  // namespace
