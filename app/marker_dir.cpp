#include "app/marker_dir.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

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

bool MakeDir(const std::string& path) {
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

bool IsPrivateDir(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

std::optional<std::string> PrivateMarkerDir() {
    std::string runtime = EnvOrEmpty("XDG_RUNTIME_DIR");
    if (!runtime.empty() && IsPrivateDir(runtime))
        return runtime;

    std::string cache = EnvOrEmpty("XDG_CACHE_HOME");
    if (cache.empty()) {
        std::string home = HomeDir();
        if (home.empty())
            return std::nullopt;
        cache = home + "/.cache";
    }
    MakeDir(cache);
    std::string dir = cache + "/tarnvex-mini";
    if (!MakeDir(dir))
        return std::nullopt;
    return IsPrivateDir(dir) ? std::optional<std::string>(dir) : std::nullopt;
}
