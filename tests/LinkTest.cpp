// The terminal at the end of a link, on the real clock: a pseudo-terminal whose other end the test
// plays, its bytes late, in pieces, or its answers not at all.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "console/keyboard/Keyboard.h"
#include "console/presenter/Presenter.h"
#include "console/screen/Screen.h"
#include "console/terminal/Terminal.h"
#include "console/terminal/TerminalKind.h"
#include "fake/VirtualTerminal.h"

namespace {
using Clock = std::chrono::steady_clock;

// What the terminal sends: bytes ms after the start, or after it read the question, or after the
// output came to hold `after`; or, where signal is set, that signal sent to the program instead.
struct Step {
    int ms;
    std::string bytes;
    enum { kFromStart, kFromQuestion, kFromOutput } from = kFromStart;
    std::string after = {};
    int signal = 0;
};

struct Played {
    int status = -1;  // the exit status (128 + the signal that ended it); -1 where it did not end in time
    std::string output;
    int endedMs = -1;           // when it ended, ms after the start
    std::vector<int> sentMs;    // when each step was sent
    std::string leftForShell;   // what it left unread in the terminal's input: the shell's next input
    bool modesRestored = false;  // the terminal's modes as they were before it started
};

int MsSince(Clock::time_point start) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Plays the terminal at master for the child: sends the steps when due, keeps what it writes,
// until it ends (or 10 s pass: it is killed). The child is always waited for.
Played Play(pid_t child, int master, std::vector<Step> steps) {
    Played played;
    const Clock::time_point start = Clock::now();
    int questionAt = -1;
    std::vector<int> outputAt(steps.size(), -1);
    played.sentMs.assign(steps.size(), -1);
    for (;;) {
        pollfd output{master, POLLIN, 0};
        if (poll(&output, 1, 2) > 0 && (output.revents & POLLIN) != 0) {
            char bytes[4096];
            const ssize_t got = read(master, bytes, sizeof bytes);
            if (got > 0) played.output.append(bytes, static_cast<std::size_t>(got));
        }
        const int now = MsSince(start);
        if (questionAt < 0 && played.output.find(kTerminalQuestion) != std::string::npos) questionAt = now;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            Step& step = steps[i];
            if (played.sentMs[i] >= 0) continue;
            int due = step.ms;
            if (step.from == Step::kFromQuestion) due = questionAt < 0 ? -1 : questionAt + step.ms;
            if (step.from == Step::kFromOutput) {
                if (outputAt[i] < 0 && played.output.find(step.after) != std::string::npos) outputAt[i] = now;
                due = outputAt[i] < 0 ? -1 : outputAt[i] + step.ms;
            }
            if (due < 0 || now < due) continue;
            played.sentMs[i] = now;
            if (step.signal != 0)
                kill(child, step.signal);
            else if (write(master, step.bytes.data(), step.bytes.size()) != static_cast<ssize_t>(step.bytes.size()))
                ADD_FAILURE() << "the write to the pty failed";
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            pollfd rest{master, POLLIN, 0};
            char bytes[4096];
            ssize_t got;
            while (poll(&rest, 1, 0) > 0 && (got = read(master, bytes, sizeof bytes)) > 0)
                played.output.append(bytes, static_cast<std::size_t>(got));
            played.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            played.endedMs = now;
            return played;
        }
        if (now > 10000) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return played;
        }
    }
}

// body runs in a child whose standard input and output are a new pty, as the viewer's are; its
// result is the child's exit status.
Played OnPty(int (*body)(), const std::vector<Step>& steps) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(master);
        setsid();
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        close(slave);
        setenv("TERM", "xterm-256color", 1);  // claims bce: the question is asked
        unsetenv("KITTY_WINDOW_ID");
        unsetenv("STY");
        unsetenv("ESCDELAY");
        std::_Exit(body());
    }
    termios before{};
    tcgetattr(slave, &before);
    Played played = Play(child, master, steps);
    termios after{};
    tcgetattr(slave, &after);
    played.modesRestored = after.c_lflag == before.c_lflag && after.c_iflag == before.c_iflag &&
                           after.c_oflag == before.c_oflag && after.c_cflag == before.c_cflag;
    // Read as the shell will: in raw mode, so that a partial line shows too.
    termios raw = after;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(slave, TCSANOW, &raw);
    char left[4096];
    for (ssize_t got; (got = read(slave, left, sizeof left)) > 0;)
        played.leftForShell.append(left, static_cast<std::size_t>(got));
    close(slave);
    close(master);
    return played;
}

void StartConsole() {
    TerminalStart();
    ScreenInit();
    PresenterInit();
    KeyboardInit();
}

// Two keys: 0 for PgDn, then its scan code.
int TakesPageDown() {
    StartConsole();
    const int first = WaitKey();
    const int second = WaitKey();
    TerminalRestore();
    return first == 0 && second == 0x51 ? 0 : 1 + (first == kEsc);
}

TEST(LinkTest, AKeySplitOverTwoReadsAfterAnIdleWaitIsOneKey) {
    // Its ESC after a second of nothing, the rest 5 ms later.
    EXPECT_EQ(OnPty(TakesPageDown, {{1000, "\x1b"}, {1005, "[6~"}}).status, 0);
}

TEST(LinkTest, BytesEachWithinTheEscapeWaitOfTheOneBeforeAreOneKey) {
    // 60 ms apart: each within the 100 ms wait of the one before, the last 180 ms after the first.
    EXPECT_EQ(OnPty(TakesPageDown, {{100, "\x1b"}, {160, "["}, {220, "6"}, {280, "~"}}).status, 0);
}

// The question asked, then one key: 'q', and the terminal known for kitty by its answer.
int TakesTheAnswerThenQ() {
    StartConsole();
    TerminalAsk();
    const int key = WaitKey();
    const bool kitty = !TerminalDescribe().backColourErase;
    TerminalRestore();
    return key == 'q' && kitty ? 0 : 1 + (key == kEsc);
}

TEST(LinkTest, AnswersAreTakenWheneverTheyComeAndAreNeverKeys) {
    const std::string answer = "\x1bP>|kitty(0.26.5)\x1b\\\x1b[?62;c";
    for (int late : {10, 50, 100, 300}) {
        SCOPED_TRACE(late);
        const Played played =
            OnPty(TakesTheAnswerThenQ, {{late, answer, Step::kFromQuestion}, {late + 50, "q", Step::kFromQuestion}});
        EXPECT_EQ(played.status, 0);
        EXPECT_NE(played.output.find(kTerminalQuestion), std::string::npos);
    }
    // A link that cut it after its ESC, the rest 150 ms later, past the escape wait.
    const Played cut = OnPty(TakesTheAnswerThenQ, {{100, "\x1b", Step::kFromQuestion},
                                                   {250, answer.substr(1), Step::kFromQuestion},
                                                   {300, "q", Step::kFromQuestion}});
    EXPECT_EQ(cut.status, 0);
}

// The question asked, then one key, which must be 'q'.
int TakesQ() {
    StartConsole();
    TerminalAsk();
    const int key = WaitKey();
    TerminalRestore();
    return key == 'q' ? 0 : 1 + (key == kEsc);
}

TEST(LinkTest, AnAnswerCutByAStallOfUpToTwoSecondsIsNoKey) {
    // xterm's answers, cut after the ESC of the last or after the first byte of all, the rest
    // after a stall of 1.2 and of 1.9 s.
    const std::string answers = "\x1bP>|XTerm(379)\x1b\\\x1b[>41;379;0c\x1b[?64;1;2c";
    for (std::size_t cut : {answers.size() - 8, std::size_t{1}}) {
        for (int stall : {1200, 1900}) {
            SCOPED_TRACE(testing::Message() << "cut at " << cut << ", stall " << stall);
            const Played played = OnPty(TakesQ, {{30, answers.substr(0, cut), Step::kFromQuestion},
                                                 {30 + stall, answers.substr(cut), Step::kFromQuestion},
                                                 {100 + stall, "q", Step::kFromQuestion}});
            EXPECT_EQ(played.status, 0);
            EXPECT_EQ(played.leftForShell, "");
        }
    }
}

// Runs the viewer itself on a text of 60 lines in a directory of its own, on the pty.
std::filesystem::path viewerDirectory;
int RunsTheViewer() {
    if (chdir(viewerDirectory.c_str()) != 0) return 90;
    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("LESEMICH_PRINTER", (viewerDirectory / "printed").c_str(), 1);
    unsetenv("COLORTERM");
    unsetenv("LESEMICH_COLOURS");
    execl(LESEMICH_PROGRAM, "lesemich", static_cast<char*>(nullptr));
    return 91;
}

class ViewerOnALink : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/lesemich-link-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        viewerDirectory = name;
        std::ofstream text(viewerDirectory / "lesemich.dat", std::ios::binary);
        for (int n = 1; n <= 60; ++n) text << "L" << n << "\r\n";
    }
    void TearDown() override { std::filesystem::remove_all(viewerDirectory); }
    // A text long enough that an F3 run takes a while.
    static void LongText() {
        std::ofstream text(viewerDirectory / "lesemich.dat", std::ios::binary | std::ios::trunc);
        for (int n = 1; n <= 6000; ++n) text << "L" << n << std::string(70, '.') << "\r\n";
    }
};

// What the terminal shows after the program's output, the question taken out; its top row.
std::string TopRow(const Played& played, bool bce = true) {
    std::string shown = played.output;
    if (const std::size_t question = shown.find(kTerminalQuestion); question != std::string::npos)
        shown.erase(question, kTerminalQuestion.size());
    VirtualTerminalReset(25, 80, bce);
    VirtualTerminalFeed(shown);
    std::string top = VirtualTerminalRowText(1);
    top.erase(top.find_last_not_of(' ') + 1);
    return top;
}

constexpr const char* kLegendEnd = "DRUCKEN";  // the legend's last word: the page stands
// The PC's cyan and light grey as a 24-bit colour shows them on the test-side terminal.
constexpr int kVgaCyan = (1 << 24) | 0x00AAAA;
constexpr int kVgaGrey = (1 << 24) | 0xAAAAAA;

TEST_F(ViewerOnALink, TheFirstPageWaitsForNoAnswerAndALateOneSayingKittyIsTakenFromThenOn) {
    // The terminal answers only once the page stands (a link with a long round trip), as kitty,
    // which brings in the rows of IL, DL and scrolls in its own colours whatever the current ones,
    // and shows 24-bit colour as given.
    const Played played =
        OnPty(RunsTheViewer, {{300, "\x1bP>|kitty(0.26.5)\x1b\\\x1b[?62;c", Step::kFromOutput, kLegendEnd},
                              {500, "\x1b[B", Step::kFromOutput, kLegendEnd},
                              {700, "\x1b[6~", Step::kFromOutput, kLegendEnd},
                              {900, "\x1b", Step::kFromOutput, kLegendEnd}});
    ASSERT_EQ(played.status, 0);
    std::string shown = played.output;
    const std::size_t question = shown.find(kTerminalQuestion);
    ASSERT_NE(question, std::string::npos);
    const std::size_t page = shown.find(kLegendEnd);
    ASSERT_NE(page, std::string::npos);
    shown.erase(question, kTerminalQuestion.size());
    VirtualTerminalReset(25, 80, false);
    VirtualTerminalFeed(shown);
    std::string top = VirtualTerminalRowText(1);
    top.erase(top.find_last_not_of(' ') + 1);
    EXPECT_EQ(top, "L25");  // Down, then PgDn
    for (int row = 1; row <= 25; ++row) {
        if (row == 24) continue;
        const int background = row == 25 ? kVgaGrey : kVgaCyan;  // kitty keeps 24-bit colour: the PC's own
        for (int column = 1; column <= 80; ++column)
            ASSERT_EQ(VirtualTerminalCell(row, column).background, background) << "row " << row << " column " << column;
    }
}

TEST_F(ViewerOnALink, ESCAtOnceOnATerminalThatNeverAnswersEndsTheViewer) {
    // Held while the question is open, as the start of an answer may be: then the key.
    const Played played = OnPty(RunsTheViewer, {{0, "\x1b", Step::kFromOutput, kLegendEnd}});
    EXPECT_EQ(played.status, 0);
    EXPECT_NE(played.output.find(kLegendEnd), std::string::npos);
}
const std::string kKittyAnswers = "\x1bP>|kitty(0.26.5)\x1b\\\x1b[?62;c";

TEST_F(ViewerOnALink, AnAnswerThatNeverEndsHoldsNoEndOffAndTheModesComeBack) {
    // A terminal (or a link) that begins an answer and then sends a byte every 300 ms: a signal
    // ends the viewer within the end's wait for the answers, its modes restored.
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        std::vector<Step> steps{{0, "\x1bP>|", Step::kFromOutput, kLegendEnd}};
        for (int i = 1; i <= 25; ++i) steps.push_back({300 * i, "a", Step::kFromOutput, kLegendEnd});
        steps.push_back({500, "", Step::kFromOutput, kLegendEnd, signal});
        const Played played = OnPty(RunsTheViewer, steps);
        EXPECT_EQ(played.status, 128 + signal);
        ASSERT_GE(played.endedMs, 0);
        EXPECT_LE(played.endedMs - played.sentMs.back(), kEndWaitMs + 300);
        EXPECT_TRUE(played.modesRestored);
    }
}

TEST_F(ViewerOnALink, AnEndTakesTheLateAnswersOutOfTheInputBeforeTheModesComeBack) {
    // Ctrl-C, SIGTERM or ESC at once, the answers 0.25 s after the question: none of them is left
    // for the shell, none echoed, and the modes are back.
    const std::vector<std::pair<Step, int>> ends = {
        {{0, "\x03", Step::kFromOutput, kLegendEnd}, 255},
        {{0, "", Step::kFromOutput, kLegendEnd, SIGTERM}, 128 + SIGTERM},
        {{0, "\x1b", Step::kFromOutput, kLegendEnd}, 0},  // held as an answer's start may be, until they come
    };
    for (const auto& [end, status] : ends) {
        SCOPED_TRACE(status);
        const Played played = OnPty(RunsTheViewer, {end, {250, kKittyAnswers, Step::kFromQuestion}});
        EXPECT_EQ(played.status, status);
        EXPECT_EQ(played.leftForShell, "");
        EXPECT_EQ(played.output.find("kitty("), std::string::npos);
        EXPECT_TRUE(played.modesRestored);
    }
}

TEST_F(ViewerOnALink, AResizeInsideAKeyLeavesItTheKey) {
    // Down's bytes 50 ms apart on a slow link, and SIGWINCH between them: Down, not ESC.
    const Played played = OnPty(RunsTheViewer, {{0, "\x1b[?1;2c", Step::kFromOutput, kLegendEnd},
                                                {300, "\x1b", Step::kFromOutput, kLegendEnd},
                                                {320, "", Step::kFromOutput, kLegendEnd, SIGWINCH},
                                                {350, "[B", Step::kFromOutput, kLegendEnd},
                                                {900, "\x1b", Step::kFromOutput, kLegendEnd}});
    EXPECT_EQ(played.status, 0);
    ASSERT_GE(played.sentMs.back(), 0);  // it still ran when the last ESC came
    EXPECT_GE(played.endedMs, played.sentMs.back());
    EXPECT_EQ(TopRow(played), "L2");
}

TEST_F(ViewerOnALink, AnAnswerReadInAStopsWaitIsTakenAsAnyOther) {
    // Ctrl-Z while the question is open, kitty's answer 100 ms later while the stop waits for it:
    // once the viewer goes on it draws as kitty wants (its rows moved in come in its own colours;
    // the PC's own colours).
    const Played played = OnPty(RunsTheViewer, {{100, "\x1a", Step::kFromOutput, kLegendEnd},
                                                {200, kKittyAnswers, Step::kFromOutput, kLegendEnd},
                                                {1500, "\x1b[B", Step::kFromOutput, kLegendEnd},
                                                {1700, "\x1b[6~", Step::kFromOutput, kLegendEnd},
                                                {1900, "\x1b", Step::kFromOutput, kLegendEnd}});
    ASSERT_EQ(played.status, 0);
    EXPECT_EQ(TopRow(played, false), "L25");
    for (int row = 1; row <= 23; ++row)
        for (int column = 1; column <= 80; ++column)
            ASSERT_EQ(VirtualTerminalCell(row, column).background, kVgaCyan) << "row " << row << " column " << column;
}

TEST_F(ViewerOnALink, AnEscDuringAPrintRunThatOnlyItsEndCouldTellIsUsedUpByIt) {
    // F3, then ESC 30 ms later while the question is open (no answer yet): the ESC cannot be told
    // from an answer's start until the run is over; it is the key that ends the run, never a
    // command. The viewer ends at the next ESC.
    LongText();
    const Played played = OnPty(RunsTheViewer, {{0, "\x1bOR", Step::kFromOutput, kLegendEnd},
                                                {30, "\x1b", Step::kFromOutput, kLegendEnd},
                                                {kQuestionOpenMs + 1500, "\x1b", Step::kFromOutput, kLegendEnd}});
    EXPECT_EQ(played.status, 0);
    ASSERT_GE(played.sentMs.back(), 0);  // it still ran when the last ESC came
    EXPECT_GE(played.endedMs, played.sentMs.back());
}
TEST_F(ViewerOnALink, ATerminalThatSaysItKeeps24BitColourGetsThePcsOwnWithinAnUpdateOfItsAnswer) {
    // TERM=xterm-256color and no COLORTERM, as over ssh: each terminal's answers (as they were
    // measured) 300 ms after the page, then Down and PgDn; every window and legend cell in the
    // PC's own colours where the answers say 24-bit colour is kept, in the palette elsewhere.
    struct Case {
        const char* name;
        std::string answers;
        bool vga, bce;
    };
    const Case cases[] = {
        {"xterm 379",
         "\x1bP>|XTerm(379)\x1b\\\x1bP1$r0;48:2::1:2:3m\x1b\\\x1b[>41;379;0c\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
         true, true},
        {"foot 1.13", "\x1bP>|foot(1.13.1)\x1b\\\x1bP1$r0;48:2::1:2:3m\x1b\\\x1b[>1;11301;0c\x1b[?62;4;22c", true,
         true},
        {"kitty 0.26", "\x1bP>|kitty(0.26.5)\x1b\\\x1bP1$r48:2:1:2:3m\x1b\\\x1b[>1;4000;26c\x1b[?62;c", true, false},
        {"konsole 22.12", "\x1bP>|Konsole 22.12.3\x1b\\\x1b[>1;115;0c\x1b[?62;1;4c", true, true},
        {"VTE 0.70", "\x1bP0$r\x1b\\\x1b[>65;7000;1c\x1b[?65;1;9c", false, true},
        {"alacritty 0.11", "\x1b[?6c", false, true},
        {"nothing answers", "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Step> steps{{500, "\x1b[B", Step::kFromOutput, kLegendEnd},
                                {700, "\x1b[6~", Step::kFromOutput, kLegendEnd},
                                {kQuestionOpenMs + 500, "\x1b", Step::kFromOutput, kLegendEnd}};
        if (!c.answers.empty()) steps.push_back({300, c.answers, Step::kFromOutput, kLegendEnd});
        const Played played = OnPty(RunsTheViewer, steps);
        ASSERT_EQ(played.status, 0);
        EXPECT_EQ(played.leftForShell, "");
        EXPECT_EQ(TopRow(played, c.bce), "L25");
        for (int row = 1; row <= 25; ++row) {
            if (row == 24) continue;
            const int background =
                c.vga ? (row == 25 ? kVgaGrey : kVgaCyan) : VirtualTerminalAnsiColour(row == 25 ? 7 : 3);
            for (int column = 1; column <= 80; ++column)
                ASSERT_EQ(VirtualTerminalCell(row, column).background, background)
                    << "row " << row << " column " << column;
        }
    }
}
}  // namespace
