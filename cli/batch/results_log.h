// The batch's results log: one line per attempt of a device, appended, below a first line that
// records which rows the log belongs to. The log may be opened as root in a folder someone
// else can change, and it may sit on a full disk, so it is opened under the rule of every file
// the command line writes (own_file.h), and every line is checked.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "cli/own_file.h"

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
    std::string result;     // the cause word (CauseWord)
    int attempt = 1;        // of the row on this device, from 1
    std::string label{};    // the row's, as written
    std::string port{};     // a batch on ports: the port the device was on
    std::string station{};  // a station on a queue: its name (empty: the log's own station)
};

inline constexpr const char* kResultsHeader =
    "time,row,mac,address,mode,user,ip,mask,gateway,result,attempt,label";
// A batch on ports adds the port as the last column, so that a reader of the columns by
// their place reads the others where they always were.
inline constexpr const char* kPortResultsHeader =
    "time,row,mac,address,mode,user,ip,mask,gateway,result,attempt,label,port";
// A station on the line's queue adds its name, so that the logs of a line's stations, and
// the queue's export, read alike: the row is then the queue's number for it, and the attempt
// the row's in the queue.
inline constexpr const char* kQueueResultsHeader =
    "time,row,mac,address,mode,user,ip,mask,gateway,result,attempt,label,port,station";

// The log's first line: the digest of the rows it belongs to (log_resume.h's RowsDigest).
std::string RowsRecordLine(const std::string& rowsDigest);

// Why a log that begins with `beginning` (its first bytes) is not the log of the rows
// `rowsDigest` with these columns (`withPort`), in words for the user; nothing when it is.
// A log of other rows, of the other columns, or of an earlier version (without the record of
// its rows and the attempt column) is refused: its lines could not say what this run did.
std::optional<std::string> LogBeginningProblem(std::string_view beginning,
                                               const std::string& rowsDigest, bool withPort,
                                               bool withStation = false);
// The line of kResultsHeader's columns, or with `withPort` of kPortResultsHeader's, or with
// `withStation` too of kQueueResultsHeader's.
std::string ResultLine(const ResultRecord& record, bool withPort = false, bool withStation = false);

class ResultsLog {
  public:
    ResultsLog() = default;
    ResultsLog(const ResultsLog&) = delete;
    ResultsLog& operator=(const ResultsLog&) = delete;
    ~ResultsLog();

    // Opens `path` for appending (nothing to do for an empty path) under the rule of
    // own_file.h: a regular file of the user's own, never through a final symbolic link,
    // never in a folder another user can change, and only on a disk with room for the run's
    // next lines (64 KiB). Writes the record of the rows `rowsDigest`
    // and the header into an empty file; refuses a file that begins otherwise
    // (LogBeginningProblem). False, with *error set, when it cannot be used (a file this open
    // made is removed again). `withPort`: the columns of a batch on ports,
    // kPortResultsHeader; a log of the other columns is refused either way, since its lines
    // would then not say which port each device was on, or say it in a column of no name.
    // `station` (a station on the queue): the columns of kQueueResultsHeader, every line
    // naming that station unless its record names one.
    bool Open(const std::string& path, const std::string& rowsDigest, std::string* error,
              bool withPort = false, const std::string& station = {});
    bool IsOpen() const { return m_fd >= 0; }
    // Where the log is: absolute, its folder resolved.
    const std::string& Path() const { return m_path; }
    // Closes the log, and removes it when this run made it and it holds nothing but its
    // header: for a batch refused before its first row.
    void RemoveIfUnused();
    // The line of this log's columns, without its newline.
    std::string Line(const ResultRecord& record) const;
    // Whether the devices' transcripts are written beside it (BatchTranscriptPath): not for a
    // log the user did not ask for.
    bool Transcripts() const { return m_transcripts; }
    void SetTranscripts(bool beside) { m_transcripts = beside; }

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
    size_t m_beginningSize = 0;  // the record of the rows and the header
    OwnFile m_file;
    std::string m_station;
    bool m_transcripts = true;
};

// Now, as "2024-05-01T14:03:22+0200".
std::string LocalTimeStamp();
