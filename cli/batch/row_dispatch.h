// Which row of a batch a device gets. The rows are taken in their source's order by whichever
// port has a device ready (the batch on the machine's own network is a station of one port);
// a device whose MAC already has a result in the run, or is being configured on another port,
// gets none. No sockets, no clock.
#pragma once

#include <map>
#include <string>

#include "cli/batch/row_source.h"

class RowDispatch {
  public:
    explicit RowDispatch(RowSource& rows) : m_rows(rows) {}

    struct Taken {
        enum class Kind { Row, Known, InHand, NoneLeft } kind;
        const SourceRow* row = nullptr;  // Row: the row taken
        std::string result{};            // Known: the MAC's result word
        std::string port{};              // InHand: the port configuring it
    };
    // A device with `mac` (empty: unknown, which never matches) ready on `port`.
    Taken Take(const std::string& mac, const std::string& port);
    // The row's device (`mac`) has its result.
    void Finish(const SourceRow& row, const std::string& mac, const std::string& result);
    // No further row is given (a stop, a log that cannot be written).
    void Close() { m_closed = true; }

    // The row the next device gets; null when none is left or no further row is given.
    const SourceRow* Next() { return m_closed ? nullptr : m_rows.Next(); }
    bool RowsLeft() { return Next() != nullptr; }
    int Given() const { return m_given; }
    int Count() const { return m_rows.Count(); }

  private:
    RowSource& m_rows;
    int m_given = 0;
    bool m_closed = false;
    std::map<std::string, std::string> m_results;  // MAC -> result word
    std::map<std::string, std::string> m_inHand;   // MAC -> port
};
