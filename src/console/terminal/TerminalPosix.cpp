// The terminal on POSIX: termios raw mode, poll, and the signals that concern the screen.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <clocale>
#include <langinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "console/terminal/Terminal.h"
#include "console/terminal/TerminalKind.h"

#if defined(__SANITIZE_ADDRESS__)
#define LESEMICH_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LESEMICH_ADDRESS_SANITIZER 1
#endif
#endif

namespace {
struct WayOutBytes {
    char bytes[kMostWayOutBytes];
    int length;
};

// What puts the terminal back as the user had it: its modes as they were, and the way-out bytes.
struct SavedModes {
    termios savedModes{};
    bool modesSaved = false;
    volatile sig_atomic_t restored = 1;  // nothing to put back: not started, or put back already
    WayOutBytes bytes[2]{};             // two copies, so a signal never reads one half written
    std::atomic<int> index{0};           // the copy in force
    // Set once a break came while a write waited: whatever is behind the output (a pipe nobody
    // reads) takes nothing more, so nothing more is written, the way-out bytes included.
    volatile sig_atomic_t outputGivenUp = 0;
};

// What the signal handlers tell the reads, and when the input was last looked at.
struct Signals {
    int wakePipe[2] = {-1, -1};  // a byte written by each handler ends a waiting poll
    volatile sig_atomic_t breakArrived = 0;
    volatile sig_atomic_t resizeArrived = 0;
    volatile sig_atomic_t stopArrived = 0;
    volatile sig_atomic_t continueArrived = 0;
    std::int64_t lastLookNs = 0;
};

SavedModes saved;
Signals signals;
bool asked = false;  // the start's question was written

// A signal the keyboard must hear of has come.
bool SignalCame() {
    return signals.breakArrived || signals.resizeArrived || signals.stopArrived || signals.continueArrived;
}

// Whether the flag a handler sets was set, clearing it.
bool TakeFlag(volatile sig_atomic_t& flag) {
    if (!flag) return false;
    flag = 0;
    return true;
}

std::int64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);  // from the vDSO: no system call
    return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

void WriteAll(int fd, const char* bytes, std::size_t length) {
    while (length > 0 && !saved.outputGivenUp) {
        ssize_t done = write(fd, bytes, length);
        if (done < 0) {
            if (errno == EINTR) {
                if (signals.breakArrived) saved.outputGivenUp = 1;  // the break then ends the program as always
                continue;
            }
            if (errno == EAGAIN) {
                pollfd p{fd, POLLOUT, 0};
                if (poll(&p, 1, 100) < 0 && errno == EINTR && signals.breakArrived) saved.outputGivenUp = 1;
                continue;
            }
            return;  // the screen is gone: nothing left to show it on
        }
        bytes += done;
        length -= static_cast<std::size_t>(done);
    }
}

void Wake() {
    int saved = errno;
    if (signals.wakePipe[1] >= 0) {
        char byte = 0;
        [[maybe_unused]] ssize_t ignored = write(signals.wakePipe[1], &byte, 1);
    }
    errno = saved;
}

void OnBreak(int) {
    signals.breakArrived = 1;
    Wake();
}

void OnResize(int) {
    signals.resizeArrived = 1;
    Wake();
}

void OnStop(int) {
    signals.stopArrived = 1;
    Wake();
}

void OnContinue(int) {
    signals.continueArrived = 1;
    Wake();
}

// Every signal whose default action ends the process, but SIGINT (the break), SIGPIPE and SIGXFSZ
// (ignored: a printer that went away or reached a file's size limit is a failed byte).
// clang-format off
constexpr int kFatalSignals[] = {SIGHUP,  SIGQUIT,   SIGTERM, SIGABRT, SIGTRAP, SIGUSR1, SIGUSR2,
                                 SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGSYS,
#ifdef SIGPWR
                                 SIGPWR,
#endif
#ifdef SIGSTKFLT
                                 SIGSTKFLT,
#endif
};
// clang-format on
// Crashes: under AddressSanitizer these stay its own, so that it can report the fault.
#ifndef LESEMICH_ADDRESS_SANITIZER
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
#endif

// The signals that must not land inside a restore or a change of the terminal's modes.
sigset_t GuardedSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kFatalSignals) sigaddset(&set, signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&set, signal);
    for (int signal : {SIGINT, SIGTSTP, SIGCONT, SIGWINCH}) sigaddset(&set, signal);
    return set;
}

// Blocks the guarded signals for its lifetime: what it guards is done whole or not begun.
class SignalGuard {
public:
    SignalGuard() {
        sigset_t guarded = GuardedSignals();
        sigprocmask(SIG_BLOCK, &guarded, &previous_);
    }
    ~SignalGuard() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;

private:
    sigset_t previous_;
};

// A fatal signal: the terminal back as it was, then the end by that same signal.
void OnFatal(int signal) {
    TerminalRestore();
    struct sigaction action{};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
}

void Handle(int signal, void (*handler)(int)) {
    struct sigaction action{};
    action.sa_handler = handler;
    // A handler that restores runs whole: no other signal of ours lands inside it.
    action.sa_mask = GuardedSignals();
    action.sa_flags = 0;  // no SA_RESTART: a waiting poll returns at once
    sigaction(signal, &action, nullptr);
}

void EnterRawMode() {
    termios raw = saved.savedModes;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);
}

// Started in the background: stopped, as a read of the terminal would stop it, until a shell
// brings it to the foreground, whatever a launcher made of SIGTTOU (ignored, a change of modes
// would not stop it). A group no shell can continue (orphaned) is not stopped: it goes on.
void WaitForForeground() {
    if (!isatty(STDIN_FILENO)) return;
    struct sigaction stop{}, previousStop{}, onContinue{}, previousContinue{};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    onContinue.sa_handler = OnContinue;
    sigemptyset(&onContinue.sa_mask);
    sigaction(SIGTTIN, &stop, &previousStop);
    sigaction(SIGCONT, &onContinue, &previousContinue);
    for (;;) {
        const pid_t foreground = tcgetpgrp(STDIN_FILENO);
        if (foreground < 0 || foreground == getpgrp()) break;
        signals.continueArrived = 0;
        kill(0, SIGTTIN);
        if (!signals.continueArrived) break;  // not stopped: an orphaned group
    }
    signals.continueArrived = 0;
    sigaction(SIGTTIN, &previousStop, nullptr);
    sigaction(SIGCONT, &previousContinue, nullptr);
}

void SetNonBlockingCloseOnExec(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}
}  // namespace

void TerminalStart() {
    // The description may hang (an entry that is a FIFO): read it while Ctrl-C still ends the
    // program and nothing of the terminal has changed.
    TerminalDescribe();
    AnswersInit();
    WaitForForeground();
    if (pipe(signals.wakePipe) == 0) {
        SetNonBlockingCloseOnExec(signals.wakePipe[0]);
        SetNonBlockingCloseOnExec(signals.wakePipe[1]);
    }
    signal(SIGPIPE, SIG_IGN);
    SignalGuard guard;  // the handlers are in place before the terminal changes
    saved.bytes[0].length = saved.bytes[1].length = 0;
    Handle(SIGINT, OnBreak);
    Handle(SIGWINCH, OnResize);
    Handle(SIGTSTP, OnStop);
    Handle(SIGCONT, OnContinue);
    for (int fatal : kFatalSignals) Handle(fatal, OnFatal);
    for (int realTime = SIGRTMIN; realTime <= SIGRTMAX; ++realTime) Handle(realTime, OnFatal);
#ifndef LESEMICH_ADDRESS_SANITIZER
    for (int crash : kCrashSignals) Handle(crash, OnFatal);
#endif
    if (tcgetattr(STDIN_FILENO, &saved.savedModes) == 0) saved.modesSaved = true;
    saved.restored = 0;
    if (saved.modesSaved) EnterRawMode();
}

namespace {
// While answers are still to come, what the terminal sends is read and taken through the answers'
// room up to their end, so that none of them reaches whoever reads the terminal next (a shell
// takes them as typed) and what they say is known after a stop; keys typed meanwhile go. At most
// kEndWaitMs from its start, however the answers trickle; a signal that cuts a poll short leaves
// the rest of that time. Signal-safe: the fatal signals' restore does it too.
void AwaitTheAnswers() {
    const std::int64_t endBy = TerminalClockMs() + kEndWaitMs;
    for (;;) {
        const std::int64_t now = TerminalClockMs();
        const std::int64_t until = std::min(endBy, AnswersAwaitedUntilMs());
        if (now >= until) return;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&input, 1, static_cast<int>(until - now));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (ready > 0 && (input.revents & POLLIN) == 0)) return;
        if (ready == 0) continue;  // the clock says whether the time is up
        std::uint8_t bytes[256];
        const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
        if (got <= 0) return;
        AnswersTake({bytes, static_cast<std::size_t>(got)}, TerminalClockMs(), nullptr, nullptr, 0);
        TerminalTakeAnswers(AnswersSaid());
    }
}
}  // namespace

void TerminalRestore() {
    SignalGuard guard;
    if (saved.restored) return;
    const WayOutBytes& bytes = saved.bytes[saved.index.load()];
    WriteAll(STDOUT_FILENO, bytes.bytes, static_cast<std::size_t>(bytes.length));
    if (saved.modesSaved) {
        AwaitTheAnswers();  // in raw mode still: the terminal echoes nothing of them
        tcsetattr(STDIN_FILENO, TCSADRAIN, &saved.savedModes);
    }
    saved.restored = 1;  // only once it is done: a signal before this restores again
}

void TerminalSetWayOutBytes(std::string_view bytes) {
    if (bytes.size() > kMostWayOutBytes) return;  // a cut restore could leave a sequence half sent
    const int next = 1 - saved.index.load();
    std::memcpy(saved.bytes[next].bytes, bytes.data(), bytes.size());
    saved.bytes[next].length = static_cast<int>(bytes.size());
    saved.index.store(next);
}

void TerminalWrite(std::string_view bytes) { WriteAll(STDOUT_FILENO, bytes.data(), bytes.size()); }

int TerminalRead(std::uint8_t* buffer, int capacity, int timeoutMs) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signals.wakePipe[0], POLLIN, 0}};
    const std::int64_t deadlineNs = NowNs() + std::int64_t{timeoutMs} * 1000000;
    for (int wait = timeoutMs;;) {
        if (SignalCame()) return kInterrupted;
        int ready = poll(fds, signals.wakePipe[0] >= 0 ? 2 : 1, wait);
        signals.lastLookNs = NowNs();
        if (ready < 0) return errno == EINTR ? kInterrupted : kEndOfInput;
        if (fds[1].revents & POLLIN) {
            char drain[64];
            while (read(signals.wakePipe[0], drain, sizeof drain) > 0) {
            }
        }
        if (SignalCame()) return kInterrupted;
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0) break;
        if (ready == 0 || (timeoutMs >= 0 && signals.lastLookNs >= deadlineNs)) return kTimedOut;
        // Only the wake-up byte of a signal already taken: the wait goes on for what is left of it.
        if (timeoutMs >= 0) wait = static_cast<int>((deadlineNs - signals.lastLookNs + 999999) / 1000000);
    }
    ssize_t got;
    do got = read(STDIN_FILENO, buffer, static_cast<std::size_t>(capacity));
    while (got < 0 && errno == EINTR);
    if (got > 0) return static_cast<int>(got);
    if (got < 0 && errno == EAGAIN) return kTimedOut;
    return kEndOfInput;  // end of file, or input that can no longer be read
}

TerminalSize TerminalGetSize() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        return TerminalSize{ws.ws_row, ws.ws_col};
    return TerminalSize{25, 80};
}

std::int64_t TerminalClockMs() { return NowNs() / 1000000; }

bool TerminalLookDue() {
    if (SignalCame()) return true;
    return NowNs() - signals.lastLookNs >= 1000000;
}

namespace {
// More than the terminfo library takes to read a description (about 40 KB for xterm-256color).
constexpr std::size_t kDescriptionRoom = 256 * 1024;

TerminalInfo& Description() {
    static TerminalInfo info = [] {  // read once, for all who ask
        // tinfo does not check its allocations: the room they take is made sure of first (where
        // there is none, that is run-time error 203 as anywhere), and given back just before.
        ::operator delete(::operator new(kDescriptionRoom));
        TerminalEnvironment environment;
        environment.term = std::getenv("TERM");
        environment.kittyWindowId = std::getenv("KITTY_WINDOW_ID");
        environment.sty = std::getenv("STY");
        environment.tmux = std::getenv("TMUX");
        environment.colorterm = std::getenv("COLORTERM");
        environment.colours = std::getenv("LESEMICH_COLOURS");
        TerminalInfo described = DescribeFromEnvironment(TerminfoDescribe(environment.term), environment);
        // the locale the program set at its start, as the environment has it
        described.charset = CharsetOfLocale(setlocale(LC_CTYPE, nullptr), nl_langinfo(CODESET));
        return described;
    }();
    return info;
}
}  // namespace

TerminalInfo TerminalDescribe() { return Description(); }

bool TerminalTakeAnswers(const AnswerFacts& said) { return ApplyAnswers(Description(), said); }

void TerminalAsk() {
    if (asked || !TerminalCanAsk() || !AnswerMayTell(Description())) return;
    asked = true;
    AnswersAsked(TerminalClockMs());
    TerminalWrite(kTerminalQuestion);
}

bool TerminalCanAsk() {
    struct stat input{}, output{};
    return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1 && fstat(STDIN_FILENO, &input) == 0 &&
           fstat(STDOUT_FILENO, &output) == 0 && input.st_rdev == output.st_rdev;
}

bool TerminalTakeBreak() { return TakeFlag(signals.breakArrived); }

bool TerminalTakeStop() { return TakeFlag(signals.stopArrived); }

bool TerminalTakeContinue() { return TakeFlag(signals.continueArrived); }

void TerminalSuspend() {
    TerminalRestore();
    struct sigaction stop{}, handler{};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &handler);
    raise(SIGTSTP);  // stops here until SIGCONT
    sigaction(SIGTSTP, &handler, nullptr);
    signals.stopArrived = 0;
    SignalGuard guard;
    // The shell may have changed the modes meanwhile: those are the ones to come back to.
    if (saved.modesSaved) saved.modesSaved = tcgetattr(STDIN_FILENO, &saved.savedModes) == 0;
    saved.restored = 0;
    if (saved.modesSaved) EnterRawMode();
}

void TerminalResume() {
    SignalGuard guard;
    if (saved.modesSaved && !saved.restored) EnterRawMode();
}

bool TerminalTakeResize() { return TakeFlag(signals.resizeArrived); }
