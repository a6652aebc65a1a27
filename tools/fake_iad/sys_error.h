// The text of a failed system call, for the fake IAD's failure list.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>

namespace fakeiad {

inline std::string Errno(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace fakeiad
