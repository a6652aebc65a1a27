#include "cli/ports/port_board.h"

#include <algorithm>
#include <map>

namespace {

std::string MacText(const std::string& mac) {
    return mac.empty() ? "(MAC unknown)" : mac;
}

// The phase of the device's dialogue each of its steps begins.
const char* PhaseOf(const std::string& step) {
    static const std::map<std::string, const char*> kPhases{
        {"connecting", "connecting"},
        {"attempt", "connecting"},
        {"refused-connect", "connecting"},
        {"connected", "connected"},
        {"logged-in", "connected"},
        {"config-mode", "connected"},
        {"sent", "connected"},
        {"resync", "configuring"},
        {"monitor", "configuring"},
        {"command", "configuring"},
        {"not-taken", "configuring"},
        {"interrupted", "configuring"},
    };
    auto it = kPhases.find(step);
    return it == kPhases.end() ? nullptr : it->second;
}

}  // namespace

PortBoard::PortBoard(std::vector<std::string> ports) {
    for (std::string& name : ports) {
        m_nameWidth = std::max(m_nameWidth, name.size());
        m_ports.push_back({std::move(name), {}, "starting", {}, BoardLine::Tone::Plain, {}});
    }
}

void PortBoard::Apply(size_t index, const BoardEvent& e) {
    if (index >= m_ports.size())
        return;
    Port& p = m_ports[index];
    using Kind = BoardEvent::Kind;
    switch (e.kind) {
        case Kind::Waiting:
            p.device.clear();
            p.phase = "waiting for a device";
            p.tone = BoardLine::Tone::Plain;
            break;
        case Kind::Found:
            p.device = "row " + std::to_string(e.row) + " (" + e.mode + ") " + MacText(e.mac);
            p.phase = "found";
            p.tone = BoardLine::Tone::Plain;
            break;
        case Kind::Step:
            if (p.device.empty())
                break;
            if (const char* phase = PhaseOf(e.step))
                p.phase = phase;
            else if (e.step == "still-waiting")
                p.phase = p.phase.substr(0, p.phase.find(',')) + ", " + e.text;
            break;
        case Kind::Result:
            (e.configured ? p.tally.configured : p.tally.failed)++;
            p.tone = e.configured ? BoardLine::Tone::Done : BoardLine::Tone::Failed;
            p.last = std::string(e.configured ? "done " : "failed ") + MacText(e.mac) + " (row " +
                     std::to_string(e.row) + ")" + (e.configured ? "" : ": " + e.text);
            p.device.clear();
            p.phase = p.last;
            break;
        case Kind::Retrying:
            p.tone = BoardLine::Tone::Plain;
            p.phase = e.text + "; trying again shortly";
            break;
        case Kind::NoRow:
            p.device.clear();
            p.tone = BoardLine::Tone::Plain;
            p.phase = MacText(e.mac) +
                      " has no row (those left are bound to other devices): "
                      "waiting for it to go away";
            break;
        case Kind::AlreadyDone:
            p.device.clear();
            p.tone = BoardLine::Tone::Plain;
            p.phase = MacText(e.mac) + " already has a result (" + e.text +
                      "): waiting for it to go away";
            break;
        case Kind::GoneWait:
            p.phase = p.last + ", waiting for it to go away";
            break;
        case Kind::Idle:
            p.device.clear();
            p.phase = p.last.empty() ? e.text : p.last + "; " + e.text;
            break;
    }
}

std::vector<BoardLine> PortBoard::Lines() const {
    std::vector<BoardLine> lines;
    for (const Port& p : m_ports) {
        std::string text = p.name + std::string(m_nameWidth - p.name.size() + 2, ' ');
        text += p.device.empty() ? p.phase : p.device + ": " + p.phase;
        lines.push_back({std::move(text), p.tone});
    }
    return lines;
}

PortBoard::Tally PortBoard::TallyOf(size_t port) const {
    return port < m_ports.size() ? m_ports[port].tally : Tally{};
}

PortBoard::Tally PortBoard::Total() const {
    Tally total;
    for (const Port& p : m_ports) {
        total.configured += p.tally.configured;
        total.failed += p.tally.failed;
    }
    return total;
}

std::string PortBoard::TallyLine(const Tally& tally) {
    return std::to_string(tally.configured) + " configured, " + std::to_string(tally.failed) +
           " failed";
}

std::string PortBoard::SummaryLine(int rows) const {
    const Tally total = Total();
    std::string line = "summary: " + TallyLine(total) + ", of " + std::to_string(rows) + " rows";
    if (const int left = rows - total.configured - total.failed; left > 0)
        line += " (" + std::to_string(left) + " not reached)";
    return line;
}
