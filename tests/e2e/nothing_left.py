"""Run after every end-to-end test: no process of this test run is left. A process belongs to the
run where its command line or its working directory names one of the run's scratch directories
(the program, the harness's wrappers, tmux and GNU screen, a print command); any found is
reported, ended by its id, and fails this check. So does a tmux socket of the run's left behind
(its name holds the scratch directory's), which is removed."""
import os
import signal
import sys

from harness import SCRATCH_PREFIX, tmux_socket


def leftovers():
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) == os.getpid():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    continue  # it has ended
            with open("/proc/%s/cmdline" % name, "rb") as f:
                command = f.read().replace(b"\0", b" ").decode(errors="replace")
            try:
                where = os.readlink("/proc/%s/cwd" % name)
            except OSError:
                where = ""
        except (OSError, IndexError):
            continue
        if SCRATCH_PREFIX in command or SCRATCH_PREFIX in where:
            found.append((int(name), command.strip()))
    return found


def sockets_left():
    directory = os.path.dirname(tmux_socket("x"))
    try:
        names = os.listdir(directory)
    except FileNotFoundError:
        return []
    return [os.path.join(directory, name) for name in names if SCRATCH_PREFIX in name]


def main():
    left = leftovers()
    for pid, command in left:
        print("left running: %d %s" % (pid, command))
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    sockets = sockets_left()
    for path in sockets:
        print("left behind: %s" % path)
        os.unlink(path)
    print("%d processes and %d tmux sockets of this test run left" % (len(left), len(sockets)))
    return 1 if left or sockets else 0


if __name__ == "__main__":
    sys.exit(main())
