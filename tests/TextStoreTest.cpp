// Loading the text file into the line list.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "fake/TextDeviceFake.h"
#include "support/Fixtures.h"
#include "text/TextFile.h"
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

TEST(LoadText, ReadsTheLineFormat) {
    struct Case { const char* name; std::string bytes; Lines lines; };
    const std::string eighty(80, 'x');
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadTextFrom(c.bytes);
        EXPECT_EQ(StoredLines(), c.lines);
    }
}

TEST(LoadText, RunsOfCrLfLinesEndWhereTheFormatSays) {
    // Texts of equal CR LF lines with one byte set otherwise, at every place of the first 64-byte
    // windows and around the end of the first read: the lines taken as a run must stop exactly
    // where the format says, whatever stands there and wherever a window or a read ends.
    for (int length : {0, 1, 30, 63, 79, 80}) {
        for (const auto& [from, to] : {std::pair{0, 140}, {12770, 12830}}) {
            std::string text;
            while (text.size() < static_cast<std::size_t>(to) + 200)
                text += std::string(static_cast<std::size_t>(length), 'a') + "\r\n";
            for (int at = from; at < to; ++at) {
                for (char byte : {'\n', '\r', '\x1A', 'x'}) {
                    std::string bytes = text;
                    bytes[static_cast<std::size_t>(at)] = byte;
                    LoadTextFrom(bytes);
                    ASSERT_TRUE(ListHolds(FormatLines(bytes)))
                        << "lines of " << length << ", byte " << int{byte} << " at " << at;
                }
            }
        }
    }
}

TEST(LoadText, BuildsADoublyLinkedListClosedByOneEndMarker) {
    LoadTextFrom("A\r\nB\r\nC\r\n");
    ASSERT_NE(firstLine, nullptr);
    EXPECT_EQ(LineBefore(firstLine), nullptr);
    int lines = 0;
    const TextLine* line = firstLine;
    for (; LineAfter(line) != nullptr; line = LineAfter(line)) {
        EXPECT_EQ(LineBefore(LineAfter(line)), line);
        ++lines;
    }
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(line, lastLine);
    ASSERT_EQ(LineText(line).size(), 1u);
    EXPECT_EQ(LineText(line)[0], kEndMarkerByte);
}

TEST(LoadText, LineEndsAndEndOfTextAcrossAReadBoundary) {
    struct Case { const char* name; std::string tail; Lines after; };
    // The first read ends after a first line of 12,799 bytes (80 kept) and one byte more.
    const Case cases[] = {
        {"CR | LF is one line end", "\r|\nB\r\n", {"B"}},
        {"CR | CR LF is one empty line", "\r|\r\nB", {"", "B"}},
        {"CR | 0x1A ends the text", "\r|\x1A" "B\r\n", {}},
        {"x | 0x1A ends the line and the text", "x|\x1A" "B", {}},
        {"CR LF | 0x1A", "\r\n|\x1A" "B", {}},
    };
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

TEST(LoadText, LinesBeforeAndAfterHoldAcrossEveryKindOfBlock) {
    // 60,000 lines of 80 bytes: through the small blocks at the start into the big ones
    const std::string text = LongLines(60000);
    LoadTextFrom(text);
    int n = 0;
    const TextLine* line = firstLine;
    ASSERT_EQ(LineBefore(line), nullptr);
    for (const TextLine* after; (after = LineAfter(line)) != nullptr; line = after, ++n) {
        ASSERT_EQ(LineBefore(after), line) << n;
        ASSERT_EQ(LineText(line).size(), 78u) << n;
        ASSERT_EQ(LineText(line)[1], static_cast<std::uint8_t>(std::to_string(n + 1)[0])) << n;
    }
    EXPECT_EQ(n, 60000);
    EXPECT_EQ(line, lastLine);
}

TEST(LoadText, ManyLinesAllKeptInOrder) {
    const int count = 20000;  // more than one block of line records
    LoadTextFrom(NumberedText(count));
    Lines lines = StoredLines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(lines[0], "L1");
    EXPECT_EQ(lines[count - 1], "L" + std::to_string(count));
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
    for (auto [later, result] : {std::pair{std::int64_t{17} << 20, LoadResult::kNoMemory},
                                 {std::int64_t{24} << 20, LoadResult::kLoaded}}) {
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
