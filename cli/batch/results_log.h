// The batch's results log: one line per attempt of a device, appended, below a first line that
// records which rows the log belongs to. The log may be opened as root in a folder someone
// else can change, and it may sit on a full disk, so it is opened only as a regular file of a
// folder nobody else can swap things in, and every line is checked.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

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
    std::string result;   // the cause word (CauseWord)
    int attempt = 1;      // of the row on this device, from 1
    std::string label{};  // the row's, as written
    std::string port{};   // a batch on ports: the port the device was on
};

inline constexpr const char* kResultsHeader =
    "time,row,mac,address,mode,user,ip,mask,gateway,result,attempt,label";
// A batch on ports adds the port as the last column, so that a reader of the columns by
// their place reads the others where they always were.
inline constexpr const char* kPortResultsHeader =
    "time,row,mac,address,mode,user,ip,mask,gateway,result,attempt,label,port";

// The log's first line: the digest of the rows it belongs to (log_resume.h's RowsDigest).
std::string RowsRecordLine(const std::string& rowsDigest);

// Why a log that begins with `beginning` (its first bytes) is not the log of the rows
// `rowsDigest` with these columns (`withPort`), in words for the user; nothing when it is.
// A log of other rows, of the other columns, or of an earlier version (without the record of
// its rows and the attempt column) is refused: its lines could not say what this run did.
std::optional<std::string> LogBeginningProblem(std::string_view beginning,
                                               const std::string& rowsDigest, bool withPort);
// The line of kResultsHeader's columns, or with `withPort` of kPortResultsHeader's.
std::string ResultLine(const ResultRecord& record, bool withPort = false);

// What the trust rule needs to know of a folder or an entry.
struct PathOwner {
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
};
using PathLookup = std::function<std::optional<PathOwner>(const std::string& path)>;

// Whether a user other than `user` (of the group `group`) can change the folder: it is
// writable by all, by a group that is not the user's own, or by its owner, who is neither the
// user nor root. Pure.
bool WritableByOthers(const PathOwner& owner, uid_t user, gid_t group);

// Why another user could put something else at `path` (absolute, its folders as written or
// as resolved): a folder on the way is writable by another user (by all, by a group that is
// not the user's own, or as its owner, who is neither the user nor root) and is not sticky,
// or is sticky but the entry in it belongs to someone else. Nothing when no other user can.
// `lookup` gives the folder's or entry's owner and mode without following a final link
// (nothing for an entry that does not exist yet).
std::optional<std::string> UntrustedPath(const std::string& path, uid_t user, gid_t group,
                                         const PathLookup& lookup);

// Why another user could have made `path` (absolute) lead elsewhere: a symbolic link on the
// way stands in a folder that another user can change, so the link may be theirs. Nothing
// when every link on the way stands in a folder of the user's or root's alone (or there is
// none). Unlike UntrustedPath, a folder on the way that another user owns is no problem by
// itself. `lookup` as for UntrustedPath.
std::optional<std::string> LinkInSharedFolder(const std::string& path, uid_t user, gid_t group,
                                              const PathLookup& lookup);

// The owner and mode of `path` itself, a link not followed: the real PathLookup.
std::optional<PathOwner> LookupNoFollow(const std::string& path);

// `path` from the root: relative to the working folder when it does not begin with '/'.
std::string AbsolutePath(const std::string& path);

class ResultsLog {
  public:
    ResultsLog() = default;
    ResultsLog(const ResultsLog&) = delete;
    ResultsLog& operator=(const ResultsLog&) = delete;
    ~ResultsLog();

    // Opens `path` for appending (nothing to do for an empty path): never through a final
    // symbolic link, never anything but a regular file, never in a folder another user can
    // change (see UntrustedPath) and, in a sticky folder, only the user's own file, and only
    // on a disk with room for the run's next lines (64 KiB). Writes
    // the record of the rows `rowsDigest` and the header into an empty file; refuses a file
    // that begins otherwise (LogBeginningProblem). False, with *error set, when it cannot be
    // used. `withPort`: the columns of a batch on ports, kPortResultsHeader; a log of the
    // other columns is refused either way, since its lines would then not say which port
    // each device was on, or say it in a column of no name.
    bool Open(const std::string& path, const std::string& rowsDigest, std::string* error,
              bool withPort = false);
    bool IsOpen() const { return m_fd >= 0; }
    const std::string& Path() const { return m_path; }
    // The line of this log's columns, without its newline.
    std::string Line(const ResultRecord& record) const { return ResultLine(record, m_withPort); }

    // The whole log as it is now, for a run that goes on from it; false, with *error set, when
    // it cannot be read or is larger than a log of a line's days would be.
    bool Read(std::string* text, std::string* error) const;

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
