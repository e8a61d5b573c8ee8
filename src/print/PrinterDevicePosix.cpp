// The printer on POSIX: a device or file opened without blocking, or a command fed through a pipe.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "print/PrinterDevice.h"

namespace {
constexpr const char* kFirstParallelPort = "/dev/lp0";

int printer = -1;  // -1: nothing attached, every byte fails

int OpenPath(const char* path) {
    // A missing file becomes one, but never under /dev: a missing device is a failure to open.
    // O_NONBLOCK: opening never waits for a device or for a FIFO's reader.
    int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (std::string_view(path).substr(0, 5) != "/dev/") flags |= O_CREAT;
    int fd;
    do fd = open(path, flags, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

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
    long limit = sysconf(_SC_OPEN_MAX);
    if (limit < 0 || limit > 65536) limit = 65536;
    for (int fd = 3; fd < limit; ++fd)
        if (fd != report) close(fd);
    execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
    int error = errno;
    [[maybe_unused]] ssize_t ignored = write(report, &error, sizeof error);
    _exit(127);
}

// "|command": the bytes go to the command's standard input; starting it is the opening.
int StartCommand(const char* command) {
    int data[2], report[2];
    if (pipe2(data, O_CLOEXEC) != 0) return -1;
    if (pipe2(report, O_CLOEXEC) != 0) {
        close(data[0]);
        close(data[1]);
        return -1;
    }
    pid_t child = fork();
    if (child == 0) RunCommand(command, data[0], report[1]);
    int saved = errno;
    close(data[0]);
    close(report[1]);
    if (child < 0) {
        close(data[1]);
        close(report[0]);
        errno = saved;
        return -1;
    }
    // The report pipe closes on a successful exec; otherwise it brings the exec's error.
    int error = 0;
    ssize_t got;
    do got = read(report[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got == sizeof error) {
        close(data[1]);
        errno = error;
        return -1;
    }
    fcntl(data[1], F_SETFL, fcntl(data[1], F_GETFL) | O_NONBLOCK);
    return data[1];
}
}  // namespace

int PrinterOpen() {
    std::signal(SIGPIPE, SIG_IGN);  // a reader that went away is EPIPE, a failed byte
    const char* setting = std::getenv("LESEMICH_PRINTER");
    if (setting == nullptr || *setting == '\0') {
        printer = OpenPath(kFirstParallelPort);  // none there: a printer with nothing attached
        return 0;
    }
    printer = setting[0] == '|' ? StartCommand(setting + 1) : OpenPath(setting);
    return printer < 0 ? errno : 0;
}

void PrinterRefuseIfSameAs(int descriptor) {
    struct stat text {}, device {};
    if (printer < 0 || fstat(descriptor, &text) != 0 || fstat(printer, &device) != 0) return;
    if (text.st_dev == device.st_dev && text.st_ino == device.st_ino) {
        close(printer);
        printer = -1;  // the text is never written
    }
}

PrinterWrite PrinterWriteByte(std::uint8_t byte) {
    if (printer < 0) return PrinterWrite::kFailed;
    ssize_t done;
    do done = write(printer, &byte, 1);
    while (done < 0 && errno == EINTR);
    if (done == 1) return PrinterWrite::kTaken;
    if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return PrinterWrite::kBusy;
    return PrinterWrite::kFailed;
}

void PrinterPause() {
    // A short sleep, not poll: the parallel-port driver may not support poll.
    timespec pause{0, kPrinterPauseMs * 1000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}
