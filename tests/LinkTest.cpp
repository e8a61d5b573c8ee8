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
// output came to hold `after`.
struct Step {
    int ms;
    std::string bytes;
    enum { kFromStart, kFromQuestion, kFromOutput } from = kFromStart;
    std::string after = {};
};

struct Played {
    int status = -1;  // the exit status; -1 where it did not end by itself in time
    std::string output;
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
            if (step.bytes.empty()) continue;
            int due = step.ms;
            if (step.from == Step::kFromQuestion) due = questionAt < 0 ? -1 : questionAt + step.ms;
            if (step.from == Step::kFromOutput) {
                if (outputAt[i] < 0 && played.output.find(step.after) != std::string::npos) outputAt[i] = now;
                due = outputAt[i] < 0 ? -1 : outputAt[i] + step.ms;
            }
            if (due < 0 || now < due) continue;
            if (write(master, step.bytes.data(), step.bytes.size()) != static_cast<ssize_t>(step.bytes.size()))
                ADD_FAILURE() << "the write to the pty failed";
            step.bytes.clear();
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            pollfd rest{master, POLLIN, 0};
            char bytes[4096];
            ssize_t got;
            while (poll(&rest, 1, 0) > 0 && (got = read(master, bytes, sizeof bytes)) > 0)
                played.output.append(bytes, static_cast<std::size_t>(got));
            played.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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
    close(slave);
    Played played = Play(child, master, steps);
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

// Runs the viewer itself on a text of 60 lines in a directory of its own, on the pty.
std::filesystem::path viewerDirectory;
int RunsTheViewer() {
    if (chdir(viewerDirectory.c_str()) != 0) return 90;
    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("LESEMICH_PRINTER", "/dev/null", 1);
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
};

constexpr const char* kLegendEnd = "DRUCKEN";  // the legend's last word: the page stands

TEST_F(ViewerOnALink, TheFirstPageWaitsForNoAnswerAndALateOneSayingKittyIsTakenFromThenOn) {
    // The terminal answers only once the page stands (a link with a long round trip), as kitty,
    // which brings in the rows of IL, DL and scrolls in its own colours whatever the current ones.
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
        const int background = row == 25 ? VirtualTerminalAnsiColour(7) : VirtualTerminalAnsiColour(3);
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
}  // namespace
