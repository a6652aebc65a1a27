#include "cli/batch/results_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "cli/batch/batch_file.h"

bool WritableByOthers(const PathOwner& o, uid_t user, gid_t group) {
    if (o.mode & S_IWOTH)
        return true;
    // A group-writable folder of the user's own (a user private group) stays the user's.
    if ((o.mode & S_IWGRP) && !(o.uid == user && o.gid == group))
        return true;
    return o.uid != user && o.uid != 0 && (o.mode & S_IWUSR);
}

namespace {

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

constexpr std::string_view kRowsRecord = "# tarnvex-mini-cli results of the rows ";
// The columns of the logs of 1.0, which had no attempt and no record of their rows.
constexpr std::string_view kEarlierHeaders[] = {
    "time,row,mac,address,mode,user,ip,mask,gateway,result\n",
    "time,row,mac,address,mode,user,ip,mask,gateway,result,port\n"};
// A log this large is no log of a line's days; it is not read whole.
constexpr size_t kMaxLogBytes = 64 * 1024 * 1024;
// The room a run needs on the log's disk to begin: its next lines and transcripts.
constexpr unsigned long long kLeastRoomBytes = 64 * 1024;

std::string_view FirstLine(std::string_view text) {
    return text.substr(0, text.find('\n'));
}

}  // namespace

std::string RowsRecordLine(const std::string& rowsDigest) {
    return std::string(kRowsRecord) + rowsDigest;
}

std::optional<std::string> LogBeginningProblem(std::string_view beginning,
                                               const std::string& rowsDigest, bool withPort) {
    const std::string record = RowsRecordLine(rowsDigest) + "\n";
    const char* columns = withPort ? kPortResultsHeader : kResultsHeader;
    if (beginning.rfind(record + columns + "\n", 0) == 0)
        return std::nullopt;
    for (std::string_view earlier : kEarlierHeaders) {
        if (beginning.rfind(earlier, 0) == 0)
            return std::string(
                "it is the log of an earlier tarnvex-mini-cli, without the attempt column and "
                "without the record of its rows that a run goes on from; give a new file (this "
                "one stays as it is)");
    }
    if (FirstLine(beginning).rfind(kRowsRecord, 0) != 0)
        return std::string("its first line is not the record of the rows it belongs to (") +
               std::string(kRowsRecord) + "...); give a new file";
    if (beginning.rfind(record, 0) != 0)
        return std::string(
            "it is the log of other rows: another batch file, or this one changed since (the "
            "rows' modes, names, addresses, MACs or labels); give a new file");
    const std::string_view second = FirstLine(beginning.substr(record.size()));
    if (withPort && second == kResultsHeader)
        return std::string(
            "it is the log of a batch without --ports, which has no port column; give a new "
            "file");
    if (!withPort && second == kPortResultsHeader)
        return std::string(
            "it is the log of a batch on ports, with a port column; give it --ports or a new "
            "file");
    return std::string("its second line is not ") + columns + "; give a new file";
}

std::string ResultLine(const ResultRecord& r, bool withPort) {
    std::string line;
    for (const std::string* field : {&r.time, &r.mac, &r.address, &r.mode, &r.user, &r.ip, &r.mask,
                                     &r.gateway, &r.result, &r.label}) {
        if (!line.empty())
            line += ',';
        if (field == &r.label)
            line += std::to_string(r.attempt) + ',';
        line += CsvField(*field);
        if (field == &r.time)
            line += ',' + std::to_string(r.row);
    }
    if (withPort)
        line += ',' + CsvField(r.port);
    return line;
}

namespace {

// `path` folder by folder as written, ".." going back up: `visit(folder, entry)` for each
// entry on the way; the first problem it finds is the walk's.
std::optional<std::string> WalkPath(
    const std::string& path,
    const std::function<std::optional<std::string>(const std::string& folder,
                                                   const std::string& entry)>& visit) {
    std::string folder = "/";
    for (const std::string& part : Components(path)) {
        if (part == "..") {
            folder = Folder(folder);
            continue;
        }
        const std::string entry = folder == "/" ? "/" + part : folder + "/" + part;
        if (auto problem = visit(folder, entry))
            return problem;
        folder = entry;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> UntrustedPath(const std::string& path, uid_t user, gid_t group,
                                         const PathLookup& lookup) {
    return WalkPath(
        path,
        [&](const std::string& folder, const std::string& entry) -> std::optional<std::string> {
            const std::optional<PathOwner> holder = lookup(folder);
            if (!holder || !WritableByOthers(*holder, user, group))
                return std::nullopt;
            if (!(holder->mode & S_ISVTX))
                return "the folder " + folder + " can be changed by other users";
            const std::optional<PathOwner> owner = lookup(entry);
            if (owner && owner->uid != user && owner->uid != 0)
                return entry + " in the shared folder " + folder + " is another user's";
            return std::nullopt;
        });
}

std::optional<std::string> LinkInSharedFolder(const std::string& path, uid_t user, gid_t group,
                                              const PathLookup& lookup) {
    return WalkPath(
        path,
        [&](const std::string& folder, const std::string& entry) -> std::optional<std::string> {
            const std::optional<PathOwner> link = lookup(entry);
            if (!link || !S_ISLNK(link->mode))
                return std::nullopt;
            const std::optional<PathOwner> holder = lookup(folder);
            if (holder && WritableByOthers(*holder, user, group))
                return "the link " + entry + " stands in " + folder +
                       ", a folder other users can change";
            return std::nullopt;
        });
}

std::optional<PathOwner> LookupNoFollow(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return PathOwner{st.st_uid, st.st_gid, st.st_mode};
}

std::string AbsolutePath(const std::string& path) {
    return Absolute(path);
}

bool ResultsLog::Open(const std::string& path, const std::string& rowsDigest, std::string* error,
                      bool withPort) {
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
    // A disk without room would take the next device's configuration but not its line: the
    // row would then be given again, by this run's restart as by the next run.
    struct statvfs disk {};
    if (fstatvfs(m_fd, &disk) == 0) {
        const unsigned long long blocks = user == 0 ? disk.f_bfree : disk.f_bavail;
        const unsigned long long room = blocks * disk.f_frsize;
        if (room < kLeastRoomBytes)
            return refuse("its disk is full (" + std::to_string(room / 1024) +
                          " KiB free): make room there, or give a log on another disk");
    }
    const char* columns = withPort ? kPortResultsHeader : kResultsHeader;
    const std::string header = RowsRecordLine(rowsDigest) + "\n" + columns + "\n";
    if (st.st_size == 0) {
        if (!AppendPrepared(header.data(), header.size()))
            return refuse(std::string("the header could not be written: ") +
                          (errno ? std::strerror(errno) : "the disk is full"));
        return true;
    }
    char first[512];
    const ssize_t n = pread(m_fd, first, sizeof first, 0);
    if (auto why = LogBeginningProblem(std::string_view(first, n > 0 ? static_cast<size_t>(n) : 0),
                                       rowsDigest, withPort))
        return refuse(*why);
    return true;
}

bool ResultsLog::Read(std::string* text, std::string* error) const {
    text->clear();
    if (m_fd < 0)
        return true;
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t n = pread(m_fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = "cannot read the results log " + m_path + ": " + std::strerror(errno);
            return false;
        }
        if (n == 0)
            return true;
        if (text->size() + static_cast<size_t>(n) > kMaxLogBytes) {
            *error = "the results log " + m_path + " is larger than 64 MiB; give a new file";
            return false;
        }
        text->append(buffer, static_cast<size_t>(n));
        at += n;
    }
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
