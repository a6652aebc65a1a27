// Where a batch's rows come from. A port that has a device ready claims the row for that
// device's MAC: the row bound to it, or else the next row for any device; each attempt's result
// goes back to the source, the last one marked final. The batch loop knows its rows through
// this alone; the batch file's rows are one source (FileRows), and the line's queue, shared
// by its stations, another (cli/queue/queue_rows.h).
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/batch/batch_file.h"
#include "cli/batch/results_log.h"
#include "cli/job_input.h"

struct SourceRow {
    int number = 0;       // from 1: the row the results log names
    CheckedJob job;       // what the device is sent
    std::string user{};   // the PPPoE user name as written (UTF-8), for the log
    std::string mac{};    // the only device it is for (aa:bb:cc:dd:ee:ff); empty: any device
    std::string label{};  // the operator's name for it, for the log
    // The number its first attempt on this device counts as: 1, unless the source counts the
    // row's attempts across claims (a queue's row claimed again after a requeue).
    int firstAttempt = 1;
};

class RowSource {
  public:
    virtual ~RowSource() = default;

    struct Claim {
        enum class Kind {
            Row,          // `row` is the device's, and stays valid, until its final Record
            Configured,   // the device was configured before this run: it gets no row
            NoRow,        // no row for this device: the rows left, if any, are others'
            Held,         // the device has a row elsewhere, or its own row ended: `note` says
            Unavailable,  // the source cannot say now (`note`: why): ask again in a while
        } kind = Kind::NoRow;
        const SourceRow* row = nullptr;
        std::string note{};  // Configured (where, when the source knows), Held, Unavailable
    };
    // The row for the device `mac` (empty: unknown, which only a row for any device fits)
    // on the port `port` (empty: the machine's own network).
    virtual Claim ClaimFor(const std::string& mac, const std::string& port) = 0;
    // The row for any device that a claim would give next, without giving it; null when none
    // (or when the source cannot know it: Shared).
    virtual const SourceRow* NextForAny() = 0;
    // How many rows no device has claimed (and none was configured with before this run).
    virtual int Left() const = 0;
    // How many rows there are in all; 0 when the source cannot say (Shared).
    virtual int Count() const = 0;
    // Whether other stations draw from the same rows, so that which row a device gets is
    // known only when it claims one.
    virtual bool Shared() const { return false; }
    // An attempt of a claimed row has ended as `attempt` says (its cause word in `result`, the
    // attempt's number, device, address and port); `final`: no further attempt follows.
    virtual void Record(const SourceRow& row, const ResultRecord& attempt, bool final) = 0;
};

// What a results log says was configured before this run (log_resume.h).
struct ConfiguredBefore {
    std::set<int> rows;
    std::set<std::string> macs;
};

// The rows of a batch file that had no problem, in the file's order, less those configured
// before this run.
class FileRows : public RowSource {
  public:
    explicit FileRows(BatchPlan plan, const ConfiguredBefore& before = {});

    Claim ClaimFor(const std::string& mac, const std::string& port = {}) override;
    const SourceRow* NextForAny() override;
    int Left() const override { return m_left; }
    int Count() const override { return static_cast<int>(m_rows.size()); }
    // The log holds each attempt already: its device's process wrote it.
    void Record(const SourceRow&, const ResultRecord&, bool) override {}

  private:
    std::vector<SourceRow> m_rows;
    std::vector<bool> m_claimed;            // or configured before this run
    std::map<std::string, size_t> m_bound;  // MAC -> its row
    std::set<std::string> m_configuredMacs;
    size_t m_nextForAny = 0;
    int m_left = 0;
};
