#include "cli/batch/results_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "cli/batch/batch_file.h"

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

bool ResultsLog::Open(const std::string& path, std::string* error, bool withPort) {
    if (path.empty())
        return true;
    const auto refuse = [&](const std::string& why) {
        *error = "cannot use the results log " + path + ": " + why;
        if (m_fd >= 0) {
            RemoveMadeFile(m_file);  // a file made for a log that cannot be used
            close(m_fd);
        }
        m_fd = -1;
        m_file = {};
        return false;
    };
    std::string why;
    std::optional<OwnFile> file = OpenOwnFile(path, OwnFileUse::Append, &why);
    if (!file)
        return refuse(why);
    m_file = *file;
    m_fd = file->fd;
    m_path = file->path;
    m_withPort = withPort;
    const char* columns = withPort ? kPortResultsHeader : kResultsHeader;
    const std::string header = std::string(columns) + "\n";
    if (m_file.size == 0) {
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

void ResultsLog::RemoveIfUnused() {
    if (m_fd < 0)
        return;
    const std::string header = std::string(m_withPort ? kPortResultsHeader : kResultsHeader) + "\n";
    struct stat st {};
    if (m_file.made && fstat(m_fd, &st) == 0 && st.st_size == static_cast<off_t>(header.size()))
        RemoveMadeFile(m_file);
    close(m_fd);
    m_fd = -1;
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
