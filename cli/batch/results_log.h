// The batch's results log: one line per device, appended. The log may be opened as root in a
// folder someone else can change, and it may sit on a full disk, so it is opened only as a
// regular file of a folder nobody else can swap things in, and every line is checked.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

struct ResultRecord {
    std::string time;  // local time, ISO 8601
    int row = 0;       // in the batch, from 1
    std::string mac;
    std::string address;  // where the IAD answered
    std::string mode;
    std::string user;  // PPPoE user name, UTF-8; never the password
    std::string ip;    // static address, mask and gateway as set
    std::string mask;
    std::string gateway;
    std::string result;
    std::string port;  // a batch on ports: the port the device was on
};

inline constexpr const char* kResultsHeader =
    "time,row,mac,address,mode,user,ip,mask,gateway,result";
// A batch on ports adds the port as the last column, so that a reader of the columns by
// their place reads the others where they always were.
inline constexpr const char* kPortResultsHeader =
    "time,row,mac,address,mode,user,ip,mask,gateway,result,port";
// The line of kResultsHeader's columns, or with `withPort` of kPortResultsHeader's.
std::string ResultLine(const ResultRecord& record, bool withPort = false);

// What the trust rule needs to know of a folder or an entry.
struct PathOwner {
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
};
using PathLookup = std::function<std::optional<PathOwner>(const std::string& path)>;

// Why another user could put something else at `path` (absolute, its folders as written or
// as resolved): a folder on the way is writable by another user (by all, by a group that is
// not the user's own, or as its owner, who is neither the user nor root) and is not sticky,
// or is sticky but the entry in it belongs to someone else. Nothing when no other user can.
// `lookup` gives the folder's or entry's owner and mode without following a final link
// (nothing for an entry that does not exist yet).
std::optional<std::string> UntrustedPath(const std::string& path, uid_t user, gid_t group,
                                         const PathLookup& lookup);

class ResultsLog {
  public:
    ResultsLog() = default;
    ResultsLog(const ResultsLog&) = delete;
    ResultsLog& operator=(const ResultsLog&) = delete;
    ~ResultsLog();

    // Opens `path` for appending (nothing to do for an empty path): never through a final
    // symbolic link, never anything but a regular file, never in a folder another user can
    // change (see UntrustedPath) and, in a sticky folder, only the user's own file. Writes
    // the header into an empty file; refuses a file that starts with other columns. False,
    // with *error set, when it cannot be used. `withPort`: the columns of a batch on ports,
    // kPortResultsHeader; a log of the other columns is refused either way, since its lines
    // would then not say which port each device was on, or say it in a column of no name.
    bool Open(const std::string& path, std::string* error, bool withPort = false);
    bool IsOpen() const { return m_fd >= 0; }
    const std::string& Path() const { return m_path; }
    // The line of this log's columns, without its newline.
    std::string Line(const ResultRecord& record) const { return ResultLine(record, m_withPort); }

    // The line with one write(2) on the O_APPEND descriptor, so lines of several processes
    // never mix; false, with *error set, when the write failed or was short.
    bool Append(const ResultRecord& record, std::string* error) const;
    // The same for a line made beforehand; only async-signal-safe calls, for a signal handler.
    bool AppendPrepared(const char* line, size_t length) const;

  private:
    int m_fd = -1;
    std::string m_path;
    bool m_withPort = false;
};

// Now, as "2024-05-01T14:03:22+0200".
std::string LocalTimeStamp();
