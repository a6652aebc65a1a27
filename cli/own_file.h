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

// Whether a user other than `user` (of the group `group`) can change the folder: it is
// writable by all, by a group that is not the user's own, or by its owner, who is neither the
// user nor root. Pure.
bool WritableByOthers(const PathOwner& owner, uid_t user, gid_t group);

// Why another user could have made `path` (absolute) lead elsewhere: a symbolic link on the
// way stands in a folder that another user can change, so the link may be theirs. Nothing
// when every link on the way stands in a folder of the user's or root's alone (or there is
// none). Unlike UntrustedPath, a folder on the way that another user owns is no problem by
// itself. `lookup` as for UntrustedPath.
std::optional<std::string> LinkInSharedFolder(const std::string& path, uid_t user, gid_t group,
                                              const PathLookup& lookup);

// The owner and mode of `path` itself, a link not followed: the real PathLookup.
std::optional<PathOwner> LookupNoFollow(const std::string& path);

// `path` from the root: relative to the working folder when it does not begin with '/'.
std::string AbsolutePath(const std::string& path);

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
