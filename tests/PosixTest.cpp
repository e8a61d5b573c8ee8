// The terminal and the printer command through POSIX itself: raw mode on a pseudo-terminal, a
// stop and a continue, the look at the input, and the print command's session.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pty.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "console/terminal/Terminal.h"
#include "print/device/PrinterDevice.h"
#include "text/TextFile.h"
#include "text/Loader.h"
#include "text/TextStore.h"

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

// A load from a FIFO whose writer writes nothing, for half a second: how often the loader gave
// way (LoadTextPart returned) to look at the keyboard. The exit status: 0 where it was at least
// every 100 ms, whatever else the machine does.
[[noreturn]] void LoadFromAStalledFifo() {
    char name[] = "/tmp/lesemich-fifo-XXXXXX";
    if (mkdtemp(name) == nullptr || chdir(name) != 0 || mkfifo("lesemich.dat", 0600) != 0) std::_Exit(90);
    const int writer = open("lesemich.dat", O_RDWR | O_NONBLOCK);  // there, and silent
    TextFile file;
    const bool opened = OpenTextFile(file);
    unlink("lesemich.dat");
    rmdir(name);
    if (writer < 0 || !opened) std::_Exit(91);
    int returns = 0;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(500)) {
        if (LoadTextPart(file) != LoadResult::kReading) std::_Exit(92);
        ++returns;
    }
    std::_Exit(returns >= 5 ? 0 : 1);
}

TEST(TextDevicePosixDeathTest, AStalledTextGivesWayToTheKeyboardWhileItWaits) {
    EXPECT_EXIT(LoadFromAStalledFifo(), ::testing::ExitedWithCode(0), "");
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
            for (int tries = 0; tries < 2000 && !PrinterPreviousRunDone(); ++tries)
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

// In a child: pidfd_open refused (ENOSYS, as an older kernel answers) where `refused`; a print
// run of `command`, then how long its end takes to be seen in ms (to 100 ms; 15000 where it is not
// seen within that).
int MsUntilTheCommandIsSeenToEnd(const std::string& command, bool refused) {
    const pid_t child = fork();
    if (child == 0) {
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
        if (refused &&
            (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0))
            _exit(255);
        setenv("LESEMICH_PRINTER", command.c_str(), 1);
        if (PrinterOpen() != 0) _exit(254);
        PrinterStartRun();
        PrinterEndRun();
        if (PrinterPreviousRunDone()) _exit(253);
        const auto start = std::chrono::steady_clock::now();
        int ms = 0;
        for (; ms < 15000 && !PrinterPreviousRunDone();
             ms = static_cast<int>(
                 std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                     .count()))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        _exit(ms / 100);  // an exit status holds no more than 255
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) * 100 : -2;
}

TEST(PrinterPosix, ARunsCommandEndsWhenItsProcessEndsWhateverItClosesOrLeaves) {
    char name[] = "/tmp/lesemich-printer-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::string dir = name;
    // It closes every descriptor above 2 and works on for 0.4 s; it leaves a background child
    // that holds all it inherited for 20 s. Seen to end once its process ended: not before, and
    // long before that child (10 s leaves a loaded machine its time).
    const std::string closesAll = "|exec python3 -c 'import os, time; os.closerange(3, 65536); time.sleep(0.4)'";
    const std::string leavesAChild = "|sleep 20 & echo $! > " + dir + "/child; sleep 0.2";
    for (bool refused : {false, true}) {
        const int closing = MsUntilTheCommandIsSeenToEnd(closesAll, refused);
        EXPECT_GE(closing, 300) << "pidfd refused: " << refused;
        EXPECT_LT(closing, 10000) << "pidfd refused: " << refused;
        const int leaving = MsUntilTheCommandIsSeenToEnd(leavesAChild, refused);
        pid_t background = 0;
        std::ifstream(dir + "/child") >> background;
        if (background > 0) kill(background, SIGKILL);
        EXPECT_GE(leaving, 100) << "pidfd refused: " << refused;
        EXPECT_LT(leaving, 10000) << "pidfd refused: " << refused;
    }
    std::filesystem::remove_all(dir);
}
}  // namespace
