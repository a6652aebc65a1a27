/*
 * Sets the runtime directory and the session bus address in the process's own environment, before
 * Qt reads them.
 */
#include "app/qt_environment.h"

#include <sys/stat.h>

#include <cstdlib>

#include "base/marker_dir.h"

namespace {

std::optional<std::string> Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

bool IsSocket(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

std::optional<std::string> SessionBusAddressFor(const std::optional<std::string>& current,
                                                const std::string& runtimeDir,
                                                bool runtimeBusExists) {
    // An "autolaunch:" address with a bus in /run/user/1000 becomes
    // "unix:path=/run/user/1000/bus"; "unix:path=/tmp/b" is left alone.
    if (current && !current->empty() && current->rfind("autolaunch:", 0) != 0)
        return std::nullopt;
    if (!runtimeDir.empty() && runtimeBusExists)
        return "unix:path=" + runtimeDir + "/bus";
    return "disabled:";
}

void PrepareQtEnvironment() {
    if (!Env("XDG_RUNTIME_DIR")) {
        if (std::optional<std::string> dir = PrivateMarkerDir())
            setenv("XDG_RUNTIME_DIR", dir->c_str(), 1);
    }
    // Read again, because the block above may just have set it, and the bus is looked for in that
    // directory. A variable set to an empty string was left alone there and yields no bus here.
    const std::string runtime = Env("XDG_RUNTIME_DIR").value_or("");
    const bool bus = !runtime.empty() && IsSocket(runtime + "/bus");
    if (auto address = SessionBusAddressFor(Env("DBUS_SESSION_BUS_ADDRESS"), runtime, bus))
        setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
}
