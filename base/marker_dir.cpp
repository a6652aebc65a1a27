/*
 * Finds or makes a directory that belongs to this user alone, judging candidates by type, owner
 * and mode. PrivateMarkerDir tries two existing runtime directories as they are, and only then
 * lets OwnPrivateDir create one. Creation goes one level at a time through MakeDir, and the
 * finished path must still pass IsPrivateDir. The root of the per-user runtime directories is the
 * one piece of state kept between calls.
 */
#include "base/marker_dir.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

constexpr const char* kUserRuntimeRoot = "/run/user";

std::string& UserRuntimeRoot() {
    static std::string root = kUserRuntimeRoot;
    return root;
}

std::string EnvOrEmpty(const char* name) {
    const char* value = std::getenv(name);
    // A relative value counts as unset, so the result never depends on the working directory.
    return value && value[0] == '/' ? std::string(value) : std::string();
}

std::string HomeDir() {
    std::string home = EnvOrEmpty("HOME");
    if (!home.empty())
        return home;
    if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return {};
}

// True when `path` (followed, as a home may be a link) is a directory of this user's.
bool IsOwnDir(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid();
}

std::string Parent(const std::string& path) {
    // The search starts before the last character so that a trailing slash is not taken for the
    // separator: "/a/b/" and "/a/b" both give "/a".
    const size_t slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// Makes `path` unless it is there; only inside a directory of this user's.
bool MakeDir(const std::string& path) {
    struct stat st {};
    // lstat sees a dangling link as present too, so nothing is created through it.
    if (lstat(path.c_str(), &st) == 0)
        return true;  // whatever it is, the caller judges it
    if (!IsOwnDir(Parent(path)))
        return false;
    // Another start may have made the directory since the lstat, and EEXIST therefore counts as
    // success.
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

bool IsPrivateDir(const std::string& path) {
    struct stat st {};
    // lstat, unlike the stat in IsOwnDir, does not follow a link, so a link is refused even when
    // it leads to a private directory.
    if (lstat(path.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

void SetUserRuntimeRoot(const std::string& root) {
    UserRuntimeRoot() = root.empty() ? kUserRuntimeRoot : root;
}

std::optional<std::string> OwnPrivateDir(const char* xdgVariable, const std::string& homeRelative,
                                         const std::string& relative) {
    std::string dir = EnvOrEmpty(xdgVariable);
    std::string rest = relative;
    if (dir.empty()) {
        dir = HomeDir();
        if (dir.empty() || !IsOwnDir(dir))
            return std::nullopt;
        // With the variable unset, "tarnvex-mini" becomes ".cache/tarnvex-mini" below the home,
        // and both levels are made if missing.
        rest = homeRelative + "/" + relative;
    } else if (!MakeDir(dir)) {
        return std::nullopt;
    }
    // One directory at a time, each made only inside the one before.
    for (size_t from = 0; from < rest.size();) {
        const size_t slash = rest.find('/', from);
        const size_t end = slash == std::string::npos ? rest.size() : slash;
        // Empty parts, as from a doubled slash, are skipped.
        if (end > from) {
            dir += "/" + rest.substr(from, end - from);
            if (!MakeDir(dir))
                return std::nullopt;
        }
        from = end + 1;
    }
    // Only the last directory has to be closed to others; one on the way, such as an existing
    // ~/.cache with mode 0755, may be readable.
    return IsPrivateDir(dir) ? std::optional<std::string>(dir) : std::nullopt;
}

std::optional<std::string> PrivateMarkerDir() {
    std::string runtime = EnvOrEmpty("XDG_RUNTIME_DIR");
    // A directory named by the environment but owned by another user, as can happen after su,
    // fails here and the search goes on.
    if (!runtime.empty() && IsPrivateDir(runtime))
        return runtime;
    std::string own = UserRuntimeRoot() + "/" + std::to_string(getuid());
    if (IsPrivateDir(own))
        return own;
    return OwnPrivateDir("XDG_CACHE_HOME", ".cache", "tarnvex-mini");
}
