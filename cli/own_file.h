// The one rule for every file the command line writes: the results log, --transcript and a
// batch's transcripts. The command line may run as root, in a folder someone else can change,
// on a path someone else named, so a file is opened only as a regular file of the user's own
// (a new one, or one the user owns), never through a final symbolic link, never in a folder
// another user can swap things in; a FIFO or a device is refused at once instead of waited
// for, and nothing is emptied before all of that is checked.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

// What the trust rule needs to know of a folder or an entry.
struct PathOwner {
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
};
using PathLookup = std::function<std::optional<PathOwner>(const std::string& path)>;

// Why another user could put something else at `path` (absolute, its folders as written or
// as resolved): a folder on the way is writable by another user (by all, by a group that is
// not the user's own, or as its owner, who is neither the user nor root) and is not sticky,
// or is sticky but the entry in it belongs to someone else. Nothing when no other user can.
// A symbolic link on the way is no folder of its own: the caller judges where it leads too.
// `lookup` gives the folder's or entry's owner and mode without following a final link
// (nothing for an entry that does not exist yet).
std::optional<std::string> UntrustedPath(const std::string& path, uid_t user, gid_t group,
                                         const PathLookup& lookup);

enum class OwnFileUse {
    Append,   // kept as it is, written at its end (O_APPEND)
    Replace,  // emptied once it has passed, and made the user's alone (0600)
};

struct OwnFile {
    int fd = -1;
    std::string path;   // absolute, its folder as the system resolves it
    bool made = false;  // this open created it
    off_t size = 0;     // when it was opened, before anything was emptied
    dev_t device = 0;
    ino_t inode = 0;
};

// Opens `path` under the rule above; a new file is made with mode 0600. Nothing, with *why
// set (what is wrong with the path, for a message that names it), when the rule refuses it or
// it cannot be opened. The caller closes the descriptor.
std::optional<OwnFile> OpenOwnFile(const std::string& path, OwnFileUse use, std::string* why);

// Removes the file `file` made, if it is still the one at its path; for a file that ended up
// holding nothing of use.
void RemoveMadeFile(const OwnFile& file);
