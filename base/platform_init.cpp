#include "base/platform_init.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "base/secret_memory.h"

bool AfxSocketInit() {
    return true;
}
bool AfxInitRichEdit() {
    return true;
}

void IgnoreBrokenPipes() {
    signal(SIGPIPE, SIG_IGN);
}

namespace {

// open() gives the lowest free number, so opening /dev/null fills the gaps from 0 upwards.
bool OpenStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int opened = open("/dev/null", O_RDWR | O_NOCTTY);
        if (opened < 0)
            return false;
        if (opened > STDERR_FILENO) {  // cannot happen while `fd` is free; no stray descriptor
            close(opened);
            return false;
        }
    }
    return true;
}

}  // namespace

bool PrepareProcess() {
    const bool standard = OpenStandardDescriptors();
    IgnoreBrokenPipes();
    KeepSecretsOutOfCoreDumps();
    return standard;
}
