/*
 * Copies a program into a fresh folder in /tmp, gives that folder to another user and builds the
 * shell words that run the copy as that user. The constructor stops at the first failure with
 * m_error set and m_path empty, so Error() is to be checked before Path() or Command().
 */
#include "program_for_user.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

ProgramForUser::ProgramForUser(const std::string& program, uid_t uid, gid_t gid)
    : m_uid(uid), m_gid(gid) {
    // Below /tmp rather than TMPDIR, which may be a folder of the caller's that no one else
    // may enter.
    char folder[] = "/tmp/tarnvex-user-XXXXXX";
    if (!mkdtemp(folder)) {
        m_error = std::string("cannot make a folder in /tmp: ") + std::strerror(errno);
        return;
    }
    m_folder = folder;
    const std::string copy = m_folder + "/" + std::filesystem::path(program).filename().string();
    std::error_code error;
    std::filesystem::copy_file(program, copy, error);
    if (error) {
        m_error = "cannot copy " + program + ": " + error.message();
        return;
    }
    // The copy stays the caller's own, so its mode must let others read and run it.
    if (chmod(copy.c_str(), 0755) != 0 || chown(m_folder.c_str(), uid, gid) != 0) {
        m_error = "cannot hand " + m_folder + " to user " + std::to_string(uid) + ": " +
                  std::strerror(errno);
        return;
    }
    m_path = copy;
}

ProgramForUser::~ProgramForUser() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!m_folder.empty())
        std::filesystem::remove_all(m_folder, ignored);
}

std::string ProgramForUser::Command() const {
    return "setpriv --reuid=" + std::to_string(m_uid) + " --regid=" + std::to_string(m_gid) +
           " --clear-groups env XDG_RUNTIME_DIR=" + m_folder + " " + m_path;
}
