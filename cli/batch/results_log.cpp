#include "cli/batch/results_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "cli/batch/batch_file.h"

namespace {

bool WritableByOthers(const PathOwner& o, uid_t user, gid_t group) {
    if (o.mode & S_IWOTH)
        return true;
    // A group-writable folder of the user's own (a user private group) stays the user's.
    if ((o.mode & S_IWGRP) && !(o.uid == user && o.gid == group))
        return true;
    return o.uid != user && o.uid != 0 && (o.mode & S_IWUSR);
}

std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (at < path.size()) {
        const size_t end = path.find('/', at);
        const std::string part = path.substr(at, end == std::string::npos ? end : end - at);
        if (!part.empty() && part != ".")
            parts.push_back(part);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return parts;
}

std::optional<PathOwner> LookupNoFollow(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return PathOwner{st.st_uid, st.st_gid, st.st_mode};
}

std::string Absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd))
        return path;
    return std::string(cwd) + "/" + path;
}

std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Base(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

}  // namespace

std::string ResultLine(const ResultRecord& r, bool withPort) {
    std::string line;
    for (const std::string* field :
         {&r.time, &r.mac, &r.address, &r.mode, &r.user, &r.ip, &r.mask, &r.gateway, &r.result}) {
        if (!line.empty())
            line += ',';
        line += CsvField(*field);
        if (field == &r.time)
            line += ',' + std::to_string(r.row);
    }
    if (withPort)
        line += ',' + CsvField(r.port);
    return line;
}

std::optional<std::string> UntrustedPath(const std::string& path, uid_t user, gid_t group,
                                         const PathLookup& lookup) {
    std::string folder = "/";
    for (const std::string& part : Components(path)) {
        if (part == "..") {
            folder = Folder(folder);
            continue;
        }
        const std::string entry = folder == "/" ? "/" + part : folder + "/" + part;
        const std::optional<PathOwner> holder = lookup(folder);
        if (holder && WritableByOthers(*holder, user, group)) {
            if (!(holder->mode & S_ISVTX))
                return "the folder " + folder + " can be changed by other users";
            const std::optional<PathOwner> owner = lookup(entry);
            if (owner && owner->uid != user && owner->uid != 0)
                return entry + " in the shared folder " + folder + " is another user's";
        }
        folder = entry;
    }
    return std::nullopt;
}

bool ResultsLog::Open(const std::string& path, std::string* error, bool withPort) {
    if (path.empty())
        return true;
    const auto refuse = [&](const std::string& why) {
        *error = "cannot use the results log " + path + ": " + why;
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
        return false;
    };
    const std::string absolute = Absolute(path);
    if (absolute.back() == '/')
        return refuse("it names a folder");
    const uid_t user = geteuid();
    const gid_t group = getegid();
    // The path as written, then as the system resolves its folder: a link on the way is
    // judged where it stands and where it leads.
    if (auto why = UntrustedPath(absolute, user, group, LookupNoFollow))
        return refuse(*why + "; use a folder of your own");
    char resolved[PATH_MAX];
    if (!realpath(Folder(absolute).c_str(), resolved))
        return refuse(std::strerror(errno));
    const std::string real = std::string(resolved) + "/" + Base(absolute);
    if (auto why = UntrustedPath(real, user, group, LookupNoFollow))
        return refuse(*why + "; use a folder of your own");

    const int folder = open(resolved, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return refuse(std::strerror(errno));
    // Never through a final link; a FIFO or a device is never waited for.
    m_fd =
        openat(folder, Base(absolute).c_str(),
               O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    const int openError = errno;
    close(folder);
    if (m_fd < 0)
        return refuse(openError == ELOOP ? "it is a symbolic link" : std::strerror(openError));
    struct stat st {};
    if (fstat(m_fd, &st) != 0)
        return refuse(std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return refuse("it is not a regular file");
    // Made by someone else between the check and the open, in a folder others may write.
    const std::optional<PathOwner> holder = LookupNoFollow(resolved);
    if (st.st_uid != user && st.st_uid != 0 && (!holder || WritableByOthers(*holder, user, group)))
        return refuse("it belongs to another user");
    m_path = path;
    m_withPort = withPort;
    const char* columns = withPort ? kPortResultsHeader : kResultsHeader;
    const std::string header = std::string(columns) + "\n";
    if (st.st_size == 0) {
        if (!AppendPrepared(header.data(), header.size()))
            return refuse(std::string("the header could not be written: ") +
                          (errno ? std::strerror(errno) : "the disk is full"));
        return true;
    }
    char first[256];
    const ssize_t n = pread(m_fd, first, sizeof first, 0);
    const auto startsWith = [&](const std::string& line) {
        return n >= static_cast<ssize_t>(line.size()) &&
               std::memcmp(first, line.data(), line.size()) == 0;
    };
    if (startsWith(header))
        return true;
    if (withPort && startsWith(std::string(kResultsHeader) + "\n"))
        return refuse(
            "it is the log of a batch without --ports, which has no port column; "
            "give a new file");
    if (!withPort && startsWith(std::string(kPortResultsHeader) + "\n"))
        return refuse(
            "it is the log of a batch on ports, with a port column; give it --ports "
            "or a new file");
    return refuse(std::string("its first line is not ") + columns + "; give a new file");
}

bool ResultsLog::AppendPrepared(const char* line, size_t length) const {
    errno = 0;
    ssize_t n;
    do {
        n = write(m_fd, line, length);
    } while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(length))
        return false;
    return fdatasync(m_fd) == 0 || errno == EINVAL;
}

bool ResultsLog::Append(const ResultRecord& record, std::string* error) const {
    if (m_fd < 0)
        return true;
    const std::string line = Line(record) + "\n";
    if (AppendPrepared(line.data(), line.size()))
        return true;
    *error = "cannot write the results log " + m_path + ": " +
             (errno ? std::strerror(errno) : "only part of the line was written (a full disk?)");
    return false;
}

ResultsLog::~ResultsLog() {
    if (m_fd >= 0)
        close(m_fd);
}

std::string LocalTimeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    return text;
}
