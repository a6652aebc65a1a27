#include "app/instance_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "app/marker_dir.h"
#include "app/window_lookup.h"

namespace {

enum class MarkerOutcome { Created, Exists, Failed };

MarkerOutcome CreateMarker(const std::string& name, int& fd) {
    fd = -1;
    std::optional<std::string> dir = PrivateMarkerDir();
    if (!dir)
        return MarkerOutcome::Failed;
    std::string file = name;
    for (char& c : file)
        if (c == '/')
            c = '_';
    std::string path = *dir + "/" + file + ".lock";
    // Not closed on exec: when the link monitor turns the process into its alert program, the
    // marker stays with the process until its box has been closed.
    int handle = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
    if (handle < 0)
        return MarkerOutcome::Failed;
    if (flock(handle, LOCK_EX | LOCK_NB) == 0) {
        fd = handle;
        return MarkerOutcome::Created;
    }
    int error = errno;
    close(handle);  // holds nothing: the lock stays with the first holder
    return error == EWOULDBLOCK ? MarkerOutcome::Exists : MarkerOutcome::Failed;
}

}  // namespace

CInstanceGuard::~CInstanceGuard() {
    if (m_hMutex >= 0)
        close(m_hMutex);
}

int CInstanceGuard::Acquire(const std::string& name) {
    m_strName = name;
    int fd = -1;
    MarkerOutcome outcome = CreateMarker(m_strName, fd);
    if (outcome != MarkerOutcome::Exists) {
        // A marker that failed for another reason lets the wizard run as the only copy.
        m_hMutex = fd;
        return 1;
    }
    m_hMutex = -1;  // forgotten, not closed: the marker lasts until the process ends
    ActivateWindowOfClass(m_strName);
    return 0;
}
