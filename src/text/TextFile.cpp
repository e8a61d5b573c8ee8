// The text file's name and how it is opened.
#include "text/TextFile.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <unistd.h>

#include "text/device/TextDevice.h"

namespace {
constexpr const char* kTextFileName = "lesemich.dat";

// Without waiting, and read so: a FIFO of that name with no writer reads as an empty text, and
// a read that would wait (a FIFO, a terminal, /proc/kmsg) gives the keyboard its turn instead.
int OpenReadOnly(const char* name) {
    int fd;
    do fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// The first name in byte order that equals the file's name but for case.
std::string OtherCaseName() {
    std::string found;
    DIR* dir = opendir(".");
    if (dir == nullptr) return found;
    while (dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, kTextFileName) != 0) continue;
        if (found.empty() || std::strcmp(entry->d_name, found.c_str()) < 0) found = entry->d_name;
    }
    closedir(dir);
    return found;
}
}  // namespace

bool OpenTextFile(TextFile& file) {
    file.atEnd = file.loading = false;
    file.error = 0;
    file.descriptor = OpenReadOnly(kTextFileName);
    if (file.descriptor < 0 && errno == ENOENT) {
        std::string other = OtherCaseName();
        if (!other.empty()) file.descriptor = OpenReadOnly(other.c_str());
    }
    return file.descriptor >= 0;
}

int CloseTextFile(TextFile& file) {
    const int error = TextDeviceClose(file.descriptor);
    file.descriptor = -1;
    return error;
}
