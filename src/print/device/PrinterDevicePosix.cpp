// The printer on POSIX: a device or file opened without blocking, or a command fed through a pipe.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "print/device/PrinterDevice.h"

namespace {
constexpr const char* kFirstParallelPort = "/dev/lp0";

int printer = -1;  // -1: nothing attached, every byte fails

constexpr int kRefused = -2;  // a printer that must not be had: it fails every byte

// Whether path names, in the current directory, the text file or a name the viewer would take
// for it (the same but for case).
bool NamesTheText(const char* path) {
    std::string_view whole(path);
    const std::size_t slash = whole.rfind('/');
    const std::string name(slash == std::string_view::npos ? whole : whole.substr(slash + 1));
    if (strcasecmp(name.c_str(), "lesemich.dat") != 0) return false;
    const std::string dir(slash == std::string_view::npos ? "." : slash == 0 ? "/" : whole.substr(0, slash));
    struct stat here{}, there{};
    return stat(".", &here) == 0 && stat(dir.c_str(), &there) == 0 && here.st_dev == there.st_dev &&
           here.st_ino == there.st_ino;
}

// The viewer's own terminal: bytes sent there would reach the screen raw.
bool IsOurTerminal(int fd) {
    if (!isatty(fd)) return false;
    if (tcgetsid(fd) == getsid(0)) return true;  // the controlling terminal, /dev/tty among its names
    struct stat printer{};
    if (fstat(fd, &printer) != 0) return false;
    for (int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        struct stat other{};
        if (fstat(standard, &other) == 0 && S_ISCHR(other.st_mode) && other.st_rdev == printer.st_rdev) return true;
    }
    return false;
}

int OpenPath(const char* path) {
    // A missing file becomes one, but never under /dev (a missing device is a failure to open),
    // and never one that would stand in for the text. O_NONBLOCK: opening never waits for a
    // device or for a FIFO's reader.
    const int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd;
    do fd = open(path, flags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == ENOENT && std::string_view(path).substr(0, 5) != "/dev/") {
        if (NamesTheText(path)) return kRefused;
        do fd = open(path, flags | O_CREAT, 0666);
        while (fd < 0 && errno == EINTR);
    }
    if (fd >= 0 && IsOurTerminal(fd)) {
        close(fd);
        return kRefused;
    }
    return fd;
}

// Closes every descriptor from 3 up but the one kept.
void CloseAllBut(int keep) {
    bool closed = keep <= 3 || close_range(3, static_cast<unsigned>(keep) - 1, 0) == 0;
    if (closed) closed = close_range(static_cast<unsigned>(keep) + 1, ~0U, 0) == 0;
    if (closed) return;
    long limit = sysconf(_SC_OPEN_MAX);
    if (limit < 0 || limit > 65536) limit = 65536;
    for (int fd = 3; fd < limit; ++fd)
        if (fd != keep) close(fd);
}

// report: where a failed exec tells its error.
[[noreturn]] void RunCommand(const char* command, int input, int report) {
    setsid();  // its own session: no terminal, no signals from ours
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal = 1; signal < NSIG; ++signal) std::signal(signal, SIG_DFL);
    int null = open("/dev/null", O_RDWR);
    dup2(input, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);  // nothing the command says may reach the viewer's screen
    dup2(null, STDERR_FILENO);
    // Nothing else of the viewer's open: the text, the printer's other ends, the terminal.
    CloseAllBut(report);
    execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
    int error = errno;
    [[maybe_unused]] ssize_t ignored = write(report, &error, sizeof error);
    _exit(127);
}

// The command of the latest run: the process the viewer started, watched through a pidfd where
// the kernel has them, else asked after with waitpid. Its children are not waited for.
pid_t commandPid = -1;  // -1: none, or seen to have ended
int commandPidfd = -1;

void ForgetCommand() {
    if (commandPidfd >= 0) close(commandPidfd);
    commandPidfd = -1;
    commandPid = -1;
}

// "|command": the bytes of a run go to the command's standard input. The command is the viewer's
// child, reaped by the kernel as it ends (SIGCHLD ignored): no zombie, no wait.
int StartCommand(const char* command) {
    int data[2], report[2];
    if (pipe2(data, O_CLOEXEC) != 0) return -1;
    if (pipe2(report, O_CLOEXEC) != 0) {
        close(data[0]);
        close(data[1]);
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) RunCommand(command, data[0], report[1]);
    const int saved = errno;
    close(data[0]);
    close(report[1]);
    if (child > 0) {
        commandPid = child;
        // The pidfd is had while the child cannot have been reaped yet, or the waitpid after it
        // says it was: then it is the child's and no other process's.
        commandPidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
        if (commandPidfd >= 0 && waitpid(child, nullptr, WNOHANG) != 0) ForgetCommand();
    }
    // The report pipe closes on a successful exec; otherwise it brings the error.
    int error = 0;
    ssize_t got = 0;
    if (child > 0) {
        do got = read(report[0], &error, sizeof error);
        while (got < 0 && errno == EINTR);
    }
    close(report[0]);
    if (child < 0 || got == sizeof error) {
        close(data[1]);
        errno = child < 0 ? saved : error;
        return -1;
    }
    fcntl(data[1], F_SETFL, fcntl(data[1], F_GETFL) | O_NONBLOCK);
    return data[1];
}

std::string command;  // the command of a "|command" printer; empty for a path
}  // namespace

int PrinterOpen() {
    std::signal(SIGPIPE, SIG_IGN);  // a reader that went away is EPIPE, a failed byte
    std::signal(SIGXFSZ, SIG_IGN);  // a file printer at its size limit is EFBIG, a failed byte
    // Commands that end are never left as zombies, also where they come to the viewer because it
    // is process 1 (a container's command): with SIGCHLD ignored the kernel reaps them.
    std::signal(SIGCHLD, SIG_IGN);
    const char* setting = std::getenv("LESEMICH_PRINTER");
    if (setting == nullptr || *setting == '\0') {
        printer = OpenPath(kFirstParallelPort);  // none there: a printer with nothing attached
        if (printer < 0) printer = -1;
        return 0;
    }
    command.clear();
    if (setting[0] == '|') {
        // Started by each run; what can be checked before a run is that the shell can be run.
        command = setting + 1;
        printer = -1;
        return access("/bin/sh", X_OK) == 0 ? 0 : errno;
    }
    printer = OpenPath(setting);
    if (printer == kRefused)
        printer = -1;
    else if (printer < 0)
        return errno;
    return 0;
}

void PrinterRefuseIfSameAs(int descriptor) {
    struct stat text{}, device{};
    if (printer < 0 || fstat(descriptor, &text) != 0 || fstat(printer, &device) != 0) return;
    if (text.st_dev == device.st_dev && text.st_ino == device.st_ino) {
        close(printer);
        printer = -1;  // the text is never written
    }
}

void PrinterStartRun() {
    if (command.empty()) return;
    printer = StartCommand(command.c_str());  // -1: every byte fails
}

void PrinterEndRun() {
    if (command.empty() || printer < 0) return;
    close(printer);  // the end of the command's input: the spooler's job is complete
    printer = -1;
}

bool PrinterPreviousRunDone() {
    if (commandPid < 0) return true;
    // SIGCHLD is ignored, so the kernel reaps the command as it ends; waitpid then knows no such
    // child (ECHILD). Until then its pid cannot go to another process.
    bool ended;
    if (commandPidfd >= 0) {
        pollfd p{commandPidfd, POLLIN, 0};
        ended = poll(&p, 1, 0) > 0;  // readable once the process has ended
    } else {
        pid_t got;
        do got = waitpid(commandPid, nullptr, WNOHANG);
        while (got < 0 && errno == EINTR);
        ended = got != 0;
    }
    if (ended) ForgetCommand();
    return ended;
}

int PrinterWriteBytes(std::span<const std::uint8_t> bytes) {
    if (printer < 0) return -1;
    ssize_t done;
    do done = write(printer, bytes.data(), bytes.size());
    while (done < 0 && errno == EINTR);
    if (done > 0) return static_cast<int>(done);
    if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    return -1;
}

void PrinterPause() {
    // A short sleep, not poll: the parallel-port driver may not support poll.
    timespec pause{0, kPrinterPauseMs * 1000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}
