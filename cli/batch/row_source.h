// Where a batch's rows come from: one at a time, in order, each taken for the device a port
// has ready, and told how that device ended. The batch loop knows its rows through this alone;
// the batch file's rows are one source (FileRows).
#pragma once

#include <string>
#include <vector>

#include "cli/batch/batch_file.h"
#include "cli/job_input.h"

struct SourceRow {
    int number = 0;      // from 1: the row the results log names
    CheckedJob job;      // what the device is sent
    std::string user{};  // the PPPoE user name as written (UTF-8), for the log
};

class RowSource {
  public:
    virtual ~RowSource() = default;
    // The row the next device gets, null when none is left; the same row until it is taken.
    virtual const SourceRow* Next() = 0;
    // The next row goes to a device; it stays valid until its Finish.
    virtual const SourceRow& Take() = 0;
    // The row's device has ended with `result`, the results log's word for it.
    virtual void Finish(const SourceRow& row, const std::string& result) = 0;
    // How many rows there are in all.
    virtual int Count() const = 0;
};

// The rows of a batch file that had no problem, in the file's order.
class FileRows : public RowSource {
  public:
    explicit FileRows(BatchPlan plan);

    const SourceRow* Next() override;
    const SourceRow& Take() override;
    void Finish(const SourceRow&, const std::string&) override {}
    int Count() const override { return static_cast<int>(m_rows.size()); }

  private:
    std::vector<SourceRow> m_rows;
    size_t m_next = 0;
};
