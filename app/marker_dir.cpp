/*
 * Finds or makes a directory that belongs to this user alone. PrivateMarkerDir tries
 * XDG_RUNTIME_DIR, then the user's directory under the runtime root, then a folder in the cache;
 * only the cache path is ever created. IsPrivateDir has the final word on each candidate, so a
 * directory that already existed gets the same test as a new one.
 */
#include "app/marker_dir.h"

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

// A relative path counts as unset, so the result never depends on the working directory.
std::string EnvOrEmpty(const char* name) {
    const char* value = std::getenv(name);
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
    // The search starts before a trailing slash: "/home/u/" and "/home/u" both give "/home".
    const size_t slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// Makes `path` unless it is there; only inside a directory of this user's.
bool MakeDir(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0)
        return true;  // whatever it is, the caller judges it
    if (!IsOwnDir(Parent(path)))
        return false;
    // EEXIST means another process made it since the lstat, which serves as well.
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

bool IsPrivateDir(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return false;
    // Group and others must have no bits at all: 0700 passes, 0750 leaves 050 and is refused.
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

void SetUserRuntimeRoot(const std::string& root) {
    UserRuntimeRoot() = root.empty() ? kUserRuntimeRoot : root;
}

std::optional<std::string> PrivateMarkerDir() {
    std::string runtime = EnvOrEmpty("XDG_RUNTIME_DIR");
    if (!runtime.empty() && IsPrivateDir(runtime))
        return runtime;
    // For user 1000 this is /run/user/1000 by default.
    std::string own = UserRuntimeRoot() + "/" + std::to_string(getuid());
    if (IsPrivateDir(own))
        return own;

    std::string cache = EnvOrEmpty("XDG_CACHE_HOME");
    if (cache.empty()) {
        std::string home = HomeDir();
        if (home.empty() || !IsOwnDir(home))
            return std::nullopt;
        cache = home + "/.cache";
    }
    if (!MakeDir(cache))
        return std::nullopt;
    std::string dir = cache + "/tarnvex-mini";
    if (!MakeDir(dir))
        return std::nullopt;
    return IsPrivateDir(dir) ? std::optional<std::string>(dir) : std::nullopt;
}
