// What a batch on ports shows on a terminal: one status line per port, kept up to date as its
// device goes from waiting to done, and the summary at the end. Pure: events in, lines out;
// status_screen.h puts them on the terminal.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct BoardEvent {
    enum class Kind {
        Waiting,      // for a device
        Found,        // a device got `row` (its `mode`), `mac`
        Step,         // of the device's dialogue: `step` and its `text`
        Result,       // the row's last: `configured` or not; `text` is the result line
        Retrying,     // an attempt failed (`text`, its result line); the device gets another
        AlreadyDone,  // `mac` has a result (`text`): not configured again
        NoRow,        // `mac` gets no row: those left are bound to other devices
        GoneWait,     // waiting for the device to go away
        Idle,         // the port takes no further device: `text` says why
    };
    Kind kind;
    std::string text{};
    int row = 0;
    std::string mode{};
    std::string mac{};
    std::string step{};
    bool configured = false;
};

struct BoardLine {
    enum class Tone { Plain, Done, Failed };
    std::string text;
    Tone tone = Tone::Plain;
};

class PortBoard {
  public:
    explicit PortBoard(std::vector<std::string> ports);

    void Apply(size_t port, const BoardEvent& event);
    // One line per port, the names in a column.
    std::vector<BoardLine> Lines() const;

    struct Tally {
        int configured = 0;
        int failed = 0;  // every other result
    };
    Tally TallyOf(size_t port) const;
    Tally Total() const;
    // "summary: 5 configured, 1 failed, of 6 rows (1 not reached)".
    std::string SummaryLine(int rows) const;
    // "2 configured, 1 failed".
    static std::string TallyLine(const Tally& tally);

  private:
    struct Port {
        std::string name;
        std::string device;  // "row 3 (pppoe) 02:00:00:00:00:01"
        std::string phase;   // what it is at now
        std::string last;    // the last result, kept while the port waits
        BoardLine::Tone tone = BoardLine::Tone::Plain;
        Tally tally;
    };
    std::vector<Port> m_ports;
    size_t m_nameWidth = 0;
};
