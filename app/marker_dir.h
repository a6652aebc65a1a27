// Where the single-instance marker lives: a directory only this user can write to.
#pragma once

#include <optional>
#include <string>

// $XDG_RUNTIME_DIR when it is the user's own private directory; otherwise
// $XDG_CACHE_HOME/tarnvex-mini (or ~/.cache/tarnvex-mini), created with mode 0700 and
// refused unless it is a real directory owned by this user. Nothing when neither serves.
std::optional<std::string> PrivateMarkerDir();

// True when `path` is a directory (not a link) owned by the user and closed to everyone else.
bool IsPrivateDir(const std::string& path);
