// Which row of a batch a device gets. A device ready on a port claims its row from the source
// (the row bound to its MAC, or the next row for any device), by whichever port has a device
// ready (the batch on the machine's own network is a station of one port); a device whose MAC
// already has a result in the run, or is in hand on another port, gets none. No sockets, no
// clock.
#pragma once

#include <map>
#include <string>

#include "cli/batch/row_source.h"

class RowDispatch {
  public:
    explicit RowDispatch(RowSource& rows) : m_rows(rows), m_toGive(rows.Left()) {}

    struct Taken {
        enum class Kind {
            Row,       // `row` is the device's
            Known,     // the MAC has a result (`result`); `before`: from before this run
            InHand,    // the MAC is being configured on `port`
            NotForIt,  // the rows left are bound to other devices
            NoneLeft,
            Held,         // the source says the device has a row elsewhere (`note`)
            Unavailable,  // the source cannot say now (`note`): look for the device again later
        } kind;
        const SourceRow* row = nullptr;
        std::string result{};
        std::string port{};
        bool before = false;
        std::string note{};  // Known before: where the source says; Held, Unavailable: why
    };
    // A device with `mac` (empty: unknown, which never matches) ready on `port`.
    Taken Take(const std::string& mac, const std::string& port);
    // An attempt of the row's device (`attempt.mac`) has its result; `final`: the row is done
    // with, and the MAC has its result in the run.
    void Record(const SourceRow& row, const ResultRecord& attempt, bool final);
    // No further row is given (a stop, a log that cannot be written).
    void Close() { m_closed = true; }

    // The row the next device without a row of its own gets; null when none is left or no
    // further row is given.
    const SourceRow* Next() { return m_closed ? nullptr : m_rows.NextForAny(); }
    // Whether a device may still get a row (one bound to another device counts).
    bool RowsLeft() const { return !m_closed && m_rows.Left() > 0; }
    int Left() const { return m_rows.Left(); }
    int Given() const { return m_given; }
    // The rows this run set out to give: those not configured before it.
    int ToGive() const { return m_toGive; }
    int Count() const { return m_rows.Count(); }
    bool Shared() const { return m_rows.Shared(); }

  private:
    RowSource& m_rows;
    int m_toGive = 0;
    int m_given = 0;
    bool m_closed = false;
    std::map<std::string, std::string> m_results;  // MAC -> result word
    std::map<std::string, std::string> m_inHand;   // MAC -> port
};
