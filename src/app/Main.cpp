// lesemich: a full-screen viewer for the text file lesemich.dat in the current directory.
#include <clocale>
#include <fcntl.h>
#include <unistd.h>

#include "app/Program.h"

int main() {
    // A closed standard descriptor would be taken by the next file opened: keyboard and screen
    // must stay where they are.
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0) continue;
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) close(opened);
    }
    std::setlocale(LC_CTYPE, "");  // the characters the terminal takes, as the environment says
    RunProgram();
}
