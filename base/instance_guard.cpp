#include "base/instance_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/marker_dir.h"
#include "base/program_name.h"

namespace {

enum class MarkerOutcome { Created, Exists, Failed };

MarkerOutcome CreateMarker(const std::string& name, int& fd, std::string& why) {
    fd = -1;
    std::optional<std::string> dir = PrivateMarkerDir();
    if (!dir) {
        why = "no private directory for it: neither $XDG_RUNTIME_DIR nor /run/user/" +
              std::to_string(getuid()) + " is this user's, and no cache directory of this user's";
        return MarkerOutcome::Failed;
    }
    std::string file = name;
    for (char& c : file)
        if (c == '/')
            c = '_';
    std::string path = *dir + "/" + file + ".lock";
    // Not closed on exec: when the link monitor turns the process into its alert program, the
    // marker stays with the process until its box has been closed.
    int handle = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
    if (handle < 0) {
        why = path + ": " + std::strerror(errno);
        return MarkerOutcome::Failed;
    }
    if (flock(handle, LOCK_EX | LOCK_NB) == 0) {
        fd = handle;
        return MarkerOutcome::Created;
    }
    int error = errno;
    close(handle);  // holds nothing: the lock stays with the first holder
    if (error == EWOULDBLOCK)
        return MarkerOutcome::Exists;
    why = path + ": " + std::strerror(error);
    return MarkerOutcome::Failed;
}

}  // namespace

CInstanceGuard::~CInstanceGuard() {
    if (m_hMutex >= 0)
        close(m_hMutex);
}

int CInstanceGuard::Acquire(const std::string& name) {
    m_strName = name;
    int fd = -1;
    std::string why;
    MarkerOutcome outcome = CreateMarker(m_strName, fd, why);
    if (outcome == MarkerOutcome::Failed && !m_toldNoMarker) {
        std::fprintf(stderr,
                     "%s%s: no single-instance marker could be made (%s); starting anyway, but a "
                     "second copy would not be noticed\n",
                     WarningLinePrefix(), ProgramName(), why.c_str());
        m_toldNoMarker = true;
    }
    if (outcome != MarkerOutcome::Exists) {
        // A marker that failed for another reason lets the wizard run as the only copy.
        m_hMutex = fd;
        return 1;
    }
    m_hMutex = -1;  // forgotten, not closed: the marker lasts until the process ends
    if (m_raiseOther)
        m_raiseOther(m_strName);
    return 0;
}
