// Where the single-instance marker lives: a directory only this user can write to.
#pragma once

#include <optional>
#include <string>

// $XDG_RUNTIME_DIR when it is the user's own private directory; else the login's runtime
// directory found by the user id (/run/user/<uid>) when it is one, so that starts whose
// environment does not name it (su, sudo, cron...) meet the same marker; else
// $XDG_CACHE_HOME/tarnvex-mini (or ~/.cache/tarnvex-mini), created with mode 0700 and refused
// unless it is a real directory owned by this user. Nothing when none serves.
//
// A directory is only ever created inside one that belongs to this user: a run as root with
// another user's HOME (sudo -E) must not leave root's directories in that home.
std::optional<std::string> PrivateMarkerDir();

// True when `path` is a directory (not a link) owned by the user and closed to everyone else.
bool IsPrivateDir(const std::string& path);

// `base`/`relative` as a private directory of this user's: each missing directory on the way
// is made with mode 0700, and only inside one that belongs to this user. `base` is the
// value of the XDG variable `xdgVariable` when that is an absolute path, else `homeRelative`
// in the user's home. Nothing when the home or a directory on the way is not the user's, or
// the last one is not private.
std::optional<std::string> OwnPrivateDir(const char* xdgVariable, const std::string& homeRelative,
                                         const std::string& relative);

// The directory that holds one runtime directory per user id, "/run/user" unless a test
// points it elsewhere; an empty text puts the default back.
void SetUserRuntimeRoot(const std::string& root);
