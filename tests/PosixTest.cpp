// The terminal and the printer command through POSIX itself: raw mode on a pseudo-terminal, a
// stop and a continue, the look at the input, and the print command's session.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "console/Terminal.h"
#include "print/PrinterDevice.h"

namespace {
// A pseudo-terminal of its own as standard input (not the controlling terminal); its other end.
int PtyAsStandardInput() {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) std::_Exit(90);
    if (dup2(slave, STDIN_FILENO) < 0) std::_Exit(91);
    close(slave);
    return master;
}

bool Canonical() {
    termios modes{};
    tcgetattr(STDIN_FILENO, &modes);
    return (modes.c_lflag & ICANON) != 0;
}

TEST(TerminalPosixDeathTest, ALookAtTheInputIsDueAMillisecondAfterTheLast) {
    EXPECT_EXIT(
        {
            int input[2];
            if (pipe(input) != 0 || dup2(input[0], STDIN_FILENO) < 0) std::_Exit(90);
            std::uint8_t byte;
            const auto before = std::chrono::steady_clock::now();
            if (TerminalRead(&byte, 1, 0) != kTimedOut) std::_Exit(1);
            const bool dueAtOnce = TerminalLookDue();
            // Due at once only where the machine stood still for a millisecond in between.
            if (dueAtOnce && std::chrono::steady_clock::now() - before < std::chrono::microseconds(900)) std::_Exit(2);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!TerminalLookDue()) std::_Exit(3);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(TerminalPosixDeathTest, RawModeIsTakenAgainWhenContinuedAfterAStopFromOutside) {
    EXPECT_EXIT(
        {
            PtyAsStandardInput();
            TerminalStart();
            if (Canonical()) std::_Exit(1);  // raw
            // Stopped from outside, the shell put its own modes back; then continued.
            termios modes{};
            tcgetattr(STDIN_FILENO, &modes);
            modes.c_lflag |= ICANON | ECHO;
            tcsetattr(STDIN_FILENO, TCSANOW, &modes);
            TerminalResume();
            if (Canonical()) std::_Exit(2);
            TerminalRestore();
            if (!Canonical()) std::_Exit(3);  // the modes it was continued with
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(TerminalPosix, TheModesAShellSetDuringAStopAreTheOnesRestoredAtTheEnd) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);  // a job of its own, which the test continues as a shell would
        dup2(slave, STDIN_FILENO);
        TerminalStart();
        TerminalSuspend();  // stops until continued
        TerminalRestore();
        termios modes{};
        tcgetattr(STDIN_FILENO, &modes);
        std::_Exit(modes.c_cc[VERASE] == 0x08 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    if (!WIFSTOPPED(status)) {
        GTEST_SKIP() << "no job control here: the stop was not made";
    }
    termios modes{};
    tcgetattr(slave, &modes);
    modes.c_cc[VERASE] = 0x08;  // the shell changed the erase character meanwhile
    tcsetattr(slave, TCSANOW, &modes);
    kill(child, SIGCONT);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the modes before the stop were restored";
    close(master);
    close(slave);
}

TEST(PrinterPosixDeathTest, ThePrintCommandRunsInASessionOfItsOwn) {
    char name[] = "/tmp/lesemich-printer-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::string dir = name;
    EXPECT_EXIT(
        {
            const std::string command = "|awk '{ print $6 }' /proc/$$/stat > " + dir + "/session; echo $$ > " + dir +
                                        "/shell; echo " + std::to_string(getsid(0)) + " > " + dir + "/viewer";
            setenv("LESEMICH_PRINTER", command.c_str(), 1);
            if (PrinterOpen() != 0) std::_Exit(1);
            PrinterStartRun();
            PrinterEndRun();
            for (int tries = 0; tries < 500 && !PrinterPreviousRunDone(); ++tries)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::_Exit(PrinterPreviousRunDone() ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
    std::string session, shell, viewer;
    std::ifstream(dir + "/session") >> session;
    std::ifstream(dir + "/shell") >> shell;
    std::ifstream(dir + "/viewer") >> viewer;
    EXPECT_FALSE(shell.empty());
    EXPECT_EQ(session, shell);  // the command's shell leads its own session
    EXPECT_NE(session, viewer);
    std::filesystem::remove_all(dir);
}
}  // namespace
