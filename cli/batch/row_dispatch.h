// Which row of a batch a device gets. The rows are taken in the file's order by whichever port
// has a device ready (the batch on the plain network is a station of one port); a device whose
// MAC already has a result in the run, or is being configured on another port, gets none.
// Pure: no sockets, no clock.
#pragma once

#include <map>
#include <string>

class RowDispatch {
  public:
    explicit RowDispatch(int rows) : m_rows(rows) {}

    struct Taken {
        enum class Kind { Row, Known, InHand, NoneLeft } kind;
        int row = 0;           // Row: from 1
        std::string result{};  // Known: the MAC's result word
        std::string port{};    // InHand: the port configuring it
    };
    // A device with `mac` (empty: unknown, which never matches) ready on `port`.
    Taken Take(const std::string& mac, const std::string& port);
    // The row's device (`mac`) has its result.
    void Finish(const std::string& mac, const std::string& result);
    // No further row is given (a stop, a log that cannot be written).
    void Close() { m_closed = true; }

    bool RowsLeft() const { return !m_closed && m_next <= m_rows; }
    int Given() const { return m_next - 1; }

  private:
    int m_rows;
    int m_next = 1;
    bool m_closed = false;
    std::map<std::string, std::string> m_results;  // MAC -> result word
    std::map<std::string, std::string> m_inHand;   // MAC -> port
};
