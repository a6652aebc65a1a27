// A program that a test runs as another user, copied into a folder of the test's that belongs
// to that user. The user can then start it however private the folders above the build tree
// are (a clone below a home of mode 0700), and no folder's mode has to change for it. The
// folder is removed with the object. Needs root.
#pragma once

#include <sys/types.h>

#include <string>

// The unprivileged user the tests run programs as.
inline constexpr uid_t kOtherUser = 65534;

class ProgramForUser {
  public:
    explicit ProgramForUser(const std::string& program, uid_t uid = kOtherUser,
                            gid_t gid = kOtherUser);
    ~ProgramForUser();
    ProgramForUser(const ProgramForUser&) = delete;
    ProgramForUser& operator=(const ProgramForUser&) = delete;

    // Why the copy could not be made; empty when it was.
    const std::string& Error() const { return m_error; }
    // The copy.
    const std::string& Path() const { return m_path; }
    // The user's own folder (0700), which Qt also takes as that user's runtime directory.
    const std::string& Folder() const { return m_folder; }
    // The words that start the copy as the user, for a shell line: setpriv without groups, and
    // the folder as runtime directory, where Qt would otherwise make one of its own in /tmp.
    std::string Command() const;

  private:
    uid_t m_uid;
    gid_t m_gid;
    std::string m_folder;
    std::string m_path;
    std::string m_error;
};
