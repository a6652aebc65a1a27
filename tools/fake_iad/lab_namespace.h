// Guard for programs that talk to the IAD's real addresses: they may run only inside the pc
// namespace that tools/netns-lab.sh made (it exports LAB_PC_NS). Comparing with /proc/1 does
// not work everywhere (its namespace links may be unreadable, and the host may itself run in a
// namespace), so the guard compares with the lab's own namespace file.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace fakeiad {

inline bool InsideLabNamespace(std::string* why = nullptr) {
    const char* name = std::getenv("LAB_PC_NS");
    struct stat self {
    }, lab{};
    std::string problem;
    if (!name || !*name)
        problem = "LAB_PC_NS is not set: not started by netns-lab.sh";
    else if (stat(("/run/netns/" + std::string(name)).c_str(), &lab) != 0 ||
             stat("/proc/self/ns/net", &self) != 0)
        problem = "cannot inspect the network namespaces";
    else if (self.st_dev != lab.st_dev || self.st_ino != lab.st_ino)
        problem = "not inside the lab's pc namespace";
    if (why)
        *why = problem;
    return problem.empty();
}

}  // namespace fakeiad
