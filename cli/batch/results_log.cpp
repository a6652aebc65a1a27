/*
 * Keeps the results log: Open checks the file and its disk, then either writes the two beginning
 * lines into an empty file or compares those already there with this run's rows and columns. After
 * that, Append formats a record into the log's columns and writes it out to the disk, and Read
 * returns the whole text for a run that goes on. The descriptor is the shared state: while it is
 * -1, Append and Read succeed without doing anything, so a batch without a log needs no special
 * case.
 */
#include "cli/batch/results_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "cli/batch/batch_file.h"

namespace {

constexpr std::string_view kRowsRecord = "# tarnvex-mini-cli results of the rows ";
// The columns of the logs of 1.0, which had no attempt and no record of their rows.
constexpr std::string_view kEarlierHeaders[] = {
    "time,row,mac,address,mode,user,ip,mask,gateway,result\n",
    "time,row,mac,address,mode,user,ip,mask,gateway,result,port\n"};
// A log this large is no log of a line's days; it is not read whole.
constexpr size_t kMaxLogBytes = 64 * 1024 * 1024;
// The room a run needs on the log's disk to begin: its next lines and transcripts.
constexpr unsigned long long kLeastRoomBytes = 64 * 1024;

// Without a newline, find gives npos and the whole text is the first line.
std::string_view FirstLine(std::string_view text) {
    return text.substr(0, text.find('\n'));
}

}  // namespace

std::string RowsRecordLine(const std::string& rowsDigest) {
    return std::string(kRowsRecord) + rowsDigest;
}

// The exact beginning is tested first, so everything after that only picks the message. The order
// matters: earlier headers come before the test for a rows record, which they lack, and the
// columns are compared only once the rows are known to be the same.
std::optional<std::string> LogBeginningProblem(std::string_view beginning,
                                               const std::string& rowsDigest, bool withPort,
                                               bool withStation) {
    const std::string record = RowsRecordLine(rowsDigest) + "\n";
    const char* columns = withStation ? kQueueResultsHeader
                          : withPort  ? kPortResultsHeader
                                      : kResultsHeader;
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
    // The match just above proves that the text is at least as long as the record, so substr
    // cannot throw.
    const std::string_view second = FirstLine(beginning.substr(record.size()));
    if (withStation != (second == kQueueResultsHeader))
        return std::string(withStation ? "it is the log of a batch, not of a station on a queue"
                                       : "it is the log of a station on a queue") +
               "; give a new file";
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

std::string ResultLine(const ResultRecord& r, bool withPort, bool withStation) {
    std::string line;
    // The two numbers are not strings and are slipped in beside their neighbours: the row after
    // the time, the attempt before the label. Row 3 on its second attempt gives time,3,mac and so
    // on to result,2,label.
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
    // A station's columns include the port, so it is written even when `withPort` is false.
    if (withPort || withStation)
        line += ',' + CsvField(r.port);
    if (withStation)
        line += ',' + CsvField(r.station);
    return line;
}

std::string ResultsLog::Line(const ResultRecord& record) const {
    // The copy below is needed only when the log has a station and the record names none; a
    // station given in the record wins.
    if (m_station.empty() || !record.station.empty())
        return ResultLine(record, m_withPort, !m_station.empty());
    ResultRecord named = record;
    named.station = m_station;
    return ResultLine(named, m_withPort, true);
}

bool ResultsLog::Open(const std::string& path, const std::string& rowsDigest, std::string* error,
                      bool withPort, const std::string& station) {
    if (path.empty())
        return true;
    // Every refusal after the file is opened goes through here, so that no descriptor stays open.
    // The file is removed before the members are reset, since the removal needs m_file.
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
    // A disk without room would take the next device's configuration but not its line: the
    // row would then be given again, by this run's restart as by the next run.
    struct statvfs disk {};
    if (fstatvfs(m_fd, &disk) == 0) {
        // Root may also use the blocks a file system holds back, other users may not. With
        // 4096-byte blocks, 15 free ones are 61440 bytes and refused as 60 KiB; 16 are 65536 and
        // just enough.
        const unsigned long long blocks = geteuid() == 0 ? disk.f_bfree : disk.f_bavail;
        const unsigned long long room = blocks * disk.f_frsize;
        if (room < kLeastRoomBytes)
            return refuse("its disk is full (" + std::to_string(room / 1024) +
                          " KiB free): make room there, or give a log on another disk");
    }
    m_station = station;
    const char* columns = !station.empty() ? kQueueResultsHeader
                          : withPort       ? kPortResultsHeader
                                           : kResultsHeader;
    const std::string header = RowsRecordLine(rowsDigest) + "\n" + columns + "\n";
    // RemoveIfUnused compares the file's size with this to see whether a line was ever added.
    m_beginningSize = header.size();
    if (m_file.size == 0) {
        if (!AppendPrepared(header.data(), header.size()))
            return refuse(std::string("the header could not be written: ") +
                          (errno ? std::strerror(errno) : "the disk is full"));
        return true;
    }
    // Room enough for the beginning: with a digest from RowsDigest, the record line takes 111
    // bytes and the longest header 81, 192 together.
    char first[512];
    const ssize_t n = pread(m_fd, first, sizeof first, 0);
    // A failed read counts as an empty beginning, which is refused like any other wrong one.
    if (auto why = LogBeginningProblem(std::string_view(first, n > 0 ? static_cast<size_t>(n) : 0),
                                       rowsDigest, withPort, !station.empty()))
        return refuse(*why);
    return true;
}

bool ResultsLog::Read(std::string* text, std::string* error) const {
    text->clear();
    if (m_fd < 0)
        return true;
    char buffer[65536];
    // pread keeps its own offset, so reading does not move the descriptor's position. On failure
    // `text` may hold a part of the log, so the caller must go by the result.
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
    // A short write sets no errno; clearing it first lets Open and Append tell a full disk from an
    // error the system named.
    errno = 0;
    ssize_t n;
    do {
        n = write(m_fd, line, length);
    } while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(length))
        return false;
    // EINVAL means that the file cannot be synced at all, which does not make the written line a
    // failure.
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
    struct stat st {};
    // Any size other than that of the beginning means that the file holds something else, and it
    // is kept.
    if (m_file.made && fstat(m_fd, &st) == 0 && st.st_size == static_cast<off_t>(m_beginningSize))
        RemoveMadeFile(m_file);
    close(m_fd);
    // The destructor then has nothing left to close, and a later Append does nothing and reports
    // success.
    m_fd = -1;
}

ResultsLog::~ResultsLog() {
    if (m_fd >= 0)
        close(m_fd);
}

std::string LocalTimeStamp() {
    // localtime_r fills the caller's own struct, where localtime would share a static one. The
    // result takes 24 characters, well within the buffer.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    return text;
}
