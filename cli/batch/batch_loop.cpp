#include "cli/batch/batch_loop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

#include "base/text_escape.h"
#include "cli/batch/batch_voice.h"
#include "cli/batch/child_frames.h"
#include "cli/batch/device_child.h"
#include "cli/batch/row_dispatch.h"
#include "cli/interrupts.h"
#include "cli/monitor_log.h"
#include "cli/ports/port_board.h"
#include "cli/ports/port_watcher.h"
#include "cli/ports/status_screen.h"

namespace {

using Weight = Progress::Weight;
using Clock = std::chrono::steady_clock;

// Pausing: before a device's next attempt, or before looking for a device again that the rows'
// source could give no row yet. Finding with a retry: looking for that device again.
enum class Phase { Finding, Configuring, Pausing, Leaving, Idle };

// A device the rows' source could say nothing about (unreachable) is looked for again then.
constexpr int kFindAgainMs = 3000;

// A device's next attempt, until it begins or is given up.
struct PendingRetry {
    const SourceRow* row = nullptr;
    ResultRecord last;      // the attempt that ended
    std::string lastLine;   // its result line
    Clock::time_point due;  // Pausing: when the pause ends; Finding: the device has gone by then
};

// The device a port is configuring.
struct DeviceInHand {
    const SourceRow* row = nullptr;
    ResultRecord record;
    DeviceChild child;
    int textFd = -1;  // with status lines: what the process writes to its stderr
    FrameReader frames;
    std::optional<ChildReport> report;
    std::string text;                          // a line of its stderr not ended yet
    Clock::time_point started = Clock::now();  // its device answered
};

// A port of the station; without a namespace, the machine's own network.
struct Port {
    PortNamespace* ns = nullptr;
    std::unique_ptr<Progress> progress;
    PortWatcher watcher;
    Phase phase = Phase::Idle;
    std::unique_ptr<DeviceInHand> device;
    std::optional<PendingRetry> retry;
    std::optional<Clock::time_point> findAgain;  // Pausing without a retry: until then
    bool up = false;                             // a device answers on it, as its hooks were told
};

void CloseFd(int& fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// Reads what is there without waiting; false at end of file (or a lasting error).
bool ReadAvailable(int fd, std::string& into) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

// Whether both descriptors are one terminal.
bool SameTerminal(int a, int b) {
    struct stat first {};
    struct stat second {};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && S_ISCHR(first.st_mode) &&
           S_ISCHR(second.st_mode) && first.st_rdev == second.st_rdev;
}

class BatchLoop {
  public:
    BatchLoop(RowSource& rows, const LoginAccount& login, const ResultsLog& log, Progress& progress,
              std::vector<PortNamespace>& ports, const StationView& view, const RetryRule& retry,
              const BatchHooks& hooks)
        : m_login(login),
          m_log(log),
          m_progress(progress),
          m_view(view),
          m_retry(retry),
          m_hooks(hooks),
          m_voice(ports.empty() ? OwnNetworkVoice() : StationVoice()),
          m_dispatch(rows),
          m_board(PortNames(ports)),
          m_screen(stderr, view.colour, [] { return TerminalColumns(STDERR_FILENO); }) {
        for (PortNamespace& ns : ports) {
            Port port;
            port.ns = &ns;
            port.progress = std::make_unique<Progress>(progress);
            port.progress->SetPort(ns.Name());
            m_ports.push_back(std::move(port));
        }
        if (ports.empty()) {
            Port own;
            own.progress = std::make_unique<Progress>(progress);
            m_ports.push_back(std::move(own));
        }
        if (m_view.statusLines) {
            m_progress.SetRelay([this](const std::string&, const std::string& line, Weight) {
                m_above.push_back("tarnvex-mini-cli: " + line);
            });
            // The devices' results are shown above the status lines and are standard output's
            // as well, unless that is the status lines' own terminal.
            const bool resultsOut = !SameTerminal(STDOUT_FILENO, STDERR_FILENO);
            for (size_t i = 0; i < m_ports.size(); ++i) {
                m_ports[i].progress->SetRelay(
                    [this, i](const std::string&, const std::string& line, Weight weight) {
                        if (weight == Weight::Result)
                            m_above.push_back(Labelled(i, line));
                    },
                    resultsOut);
            }
        }
    }

    ~BatchLoop() {
        m_progress.SetRelay({});
        CloseFd(m_wake[0]);
        CloseFd(m_wake[1]);
    }

    int Run();

  private:
    static std::vector<std::string> PortNames(const std::vector<PortNamespace>& ports) {
        std::vector<std::string> names;
        for (const PortNamespace& ns : ports)
            names.push_back(ns.Name());
        if (names.empty())
            names.push_back("");  // the machine's own network
        return names;
    }

    const std::string& Name(size_t i) const { return m_ports[i].progress->Port(); }
    std::string Labelled(size_t i, const std::string& line) const {
        return "tarnvex-mini-cli: [" + Name(i) + "] " + line;
    }
    // The port's name for its hooks.
    std::string EventName(size_t i) const { return m_ports[i].ns ? Name(i) : kOwnNetworkPort; }
    void TellUp(size_t i, bool up);
    void TellBusy(size_t i, bool busy);

    // Every descriptor of the batch's own: a port's processes hold none of them.
    std::vector<int> BatchFds() const;
    bool StartWatchers();
    void Show(size_t i, const BoardEvent& event);
    void Draw();

    void Find(size_t i);
    void Leave(size_t i, const std::string& mac);
    void Retire(size_t i, const std::string& why);
    // `retrying` too: the ports that wait to try a device again give it up.
    void RetireWaitingPorts(const std::string& why, bool retrying = false);
    void OnWatcher(size_t i);
    void OnFound(size_t i, const std::string& mac, const std::string& address);
    // `attempt` 0: the row's first on this device.
    void StartDevice(size_t i, const SourceRow& row, const std::string& mac,
                     const std::string& address, int attempt = 0);
    bool MayRetry(const DeviceResult& result, const ResultRecord& record,
                  const SourceRow& row) const;
    void GiveUpRetry(size_t i, const std::string& why);
    void OnDue(size_t i);
    void FindLater(size_t i, const std::string& mac, const std::string& why);
    int PollTimeout() const;
    int PeriodicTimeout() const;
    void RunPeriodic();
    bool EnterPort(size_t i, Progress& progress, int frameFd, int textFd);
    void OnFrames(size_t i);
    void OnText(size_t i, bool ended);
    void OnDeviceEnd(size_t i);
    void OnSignal();
    bool AllIdle() const;
    std::vector<std::string> PortsConfiguring() const;
    int Finish();

    const LoginAccount& m_login;
    const ResultsLog& m_log;
    Progress& m_progress;
    StationView m_view;
    RetryRule m_retry;
    BatchHooks m_hooks;
    std::unique_ptr<BatchVoice> m_voice;
    RowDispatch m_dispatch;
    PortBoard m_board;
    StatusScreen m_screen;
    std::vector<Port> m_ports;
    std::vector<std::string> m_above;  // lines to print above the status lines
    bool m_changed = false;
    int m_wake[2] = {-1, -1};
    std::map<int, int> m_statusOfRow;
    bool m_logFailed = false;
    bool m_portFailed = false;
    bool m_stopTold = false;  // the first interrupt has been dealt with
};

std::vector<int> BatchLoop::BatchFds() const {
    std::vector<int> fds{m_wake[0], m_wake[1]};
    for (const Port& port : m_ports) {
        if (port.ns)
            fds.push_back(port.ns->Fd());
        fds.push_back(port.watcher.Fd());
        if (port.device) {
            fds.push_back(port.device->child.frameFd);
            fds.push_back(port.device->textFd);
        }
    }
    fds.erase(std::remove(fds.begin(), fds.end(), -1), fds.end());
    return fds;
}

void BatchLoop::Show(size_t i, const BoardEvent& event) {
    m_board.Apply(i, event);
    m_changed = true;
}

void BatchLoop::Draw() {
    if (!m_view.statusLines || (!m_changed && m_above.empty()))
        return;
    m_screen.Draw(m_board.Lines(), m_above);
    m_above.clear();
    m_changed = false;
}

void BatchLoop::TellUp(size_t i, bool up) {
    Port& port = m_ports[i];
    if (port.up == up)
        return;
    port.up = up;
    if (m_hooks.events)
        m_hooks.events->PortUp(EventName(i), up);
}

void BatchLoop::TellBusy(size_t i, bool busy) {
    if (m_hooks.events)
        m_hooks.events->PortBusy(EventName(i), busy);
}

bool BatchLoop::StartWatchers() {
    for (size_t i = 0; i < m_ports.size(); ++i) {
        Port& port = m_ports[i];
        std::string error;
        if (!port.watcher.Start(port.ns, BatchFds(), &error)) {
            port.progress->Step("port-failed", "cannot watch the port: " + error, {},
                                Weight::Result);
            return false;
        }
    }
    // Each port's watcher tells whether it got its ICMP socket there (each port has its own
    // ping range). The machine's own network was checked at the start, as for a single run:
    // its watcher's word is taken as it comes.
    bool ready = true;
    for (Port& port : m_ports) {
        if (!port.ns)
            continue;
        pollfd one{port.watcher.Fd(), POLLIN, 0};
        while (poll(&one, 1, -1) < 0 && errno == EINTR) {
        }
        const PortWatcher::Said said = port.watcher.Read();
        if (said.kind == PortWatcher::Said::Kind::Ready)
            continue;
        ready = false;
        port.progress->Step(
            "monitor-socket",
            "no ICMP socket to look for the device with in this port" +
                (said.error ? ": socket error: " + std::to_string(said.error) : std::string()),
            {{"error", said.error}}, Weight::Result);
    }
    return ready;
}

void BatchLoop::Find(size_t i) {
    Port& port = m_ports[i];
    port.phase = Phase::Finding;
    port.watcher.Find();
    m_voice->Waiting(*port.progress, m_dispatch);
    Show(i, {BoardEvent::Kind::Waiting});
}

void BatchLoop::Leave(size_t i, const std::string& mac) {
    Port& port = m_ports[i];
    port.phase = Phase::Leaving;
    port.watcher.WaitGone(mac);
}

void BatchLoop::Retire(size_t i, const std::string& why) {
    Port& port = m_ports[i];
    if (port.phase == Phase::Configuring)
        return;  // its device finishes first
    if (port.retry)
        GiveUpRetry(i, why);
    port.findAgain.reset();
    port.phase = Phase::Idle;
    port.watcher.Stop();
    TellUp(i, false);  // no longer watched
    Show(i, {BoardEvent::Kind::Idle, why});
}

void BatchLoop::RetireWaitingPorts(const std::string& why, bool retrying) {
    for (size_t i = 0; i < m_ports.size(); ++i) {
        const Port& port = m_ports[i];
        // A device's next attempt is its own row's, whatever rows are left.
        if (port.retry && !retrying)
            continue;
        if (port.phase == Phase::Finding || port.phase == Phase::Leaving ||
            port.phase == Phase::Pausing)
            Retire(i, why);
    }
}

void BatchLoop::OnWatcher(size_t i) {
    Port& port = m_ports[i];
    // An interrupt that came since the poll retires the port before its device is taken.
    if (StopAsked() && !m_stopTold) {
        OnSignal();
        if (port.phase != Phase::Finding && port.phase != Phase::Leaving)
            return;
    }
    const PortWatcher::Said said = port.watcher.Read();
    using Kind = PortWatcher::Said::Kind;
    if (said.kind == Kind::Found)
        TellUp(i, true);
    else if (said.kind == Kind::Gone)
        TellUp(i, false);
    if (said.kind == Kind::Found && port.phase == Phase::Finding && port.retry) {
        if (!said.mac.empty() && said.mac == port.retry->last.mac) {
            PendingRetry retry = std::move(*port.retry);
            port.retry.reset();
            // The source hears now that a further attempt follows.
            m_dispatch.Record(*retry.row, retry.last, false);
            StartDevice(i, *retry.row, said.mac, said.address, retry.last.attempt + 1);
            return;
        }
        // Another device on the cable: the one to try again went away.
        GiveUpRetry(i, "another device answers on its cable");
        OnFound(i, said.mac, said.address);
    } else if (said.kind == Kind::Found && port.phase == Phase::Finding) {
        OnFound(i, said.mac, said.address);
    } else if (said.kind == Kind::Gone && port.phase == Phase::Leaving) {
        if (m_dispatch.RowsLeft())
            Find(i);
        else
            Retire(i, "no rows left");
    } else if (said.kind == Kind::Ready && !port.ns) {
        // The own network's watcher has its socket and is looking already.
    } else if (said.kind == Kind::NoSocket && !port.ns) {
        port.progress->Step("monitor-socket", "no ICMP socket to look for the device with", {},
                            Weight::Result);
        m_portFailed = true;
        Retire(i, "no ICMP socket");
    } else {
        port.progress->Step("port-failed", "the port's watch ended: it takes no further device", {},
                            Weight::Result);
        m_portFailed = true;
        Retire(i, "its watch ended");
    }
}

void BatchLoop::OnFound(size_t i, const std::string& mac, const std::string& address) {
    Port& port = m_ports[i];
    const RowDispatch::Taken taken = m_dispatch.Take(mac, Name(i));
    using Kind = RowDispatch::Taken::Kind;
    switch (taken.kind) {
        case Kind::Row:
            StartDevice(i, *taken.row, mac, address);
            if (!m_dispatch.RowsLeft())
                RetireWaitingPorts("no rows left");
            return;
        case Kind::Known:
            SayAlreadyDone(*port.progress, mac, taken.result, taken.before, taken.note);
            Show(i, {BoardEvent::Kind::AlreadyDone,
                     taken.before ? "configured before" : taken.result, 0, "", mac});
            Leave(i, mac);
            return;
        case Kind::NotForIt:
            SayNoRowFor(*port.progress, mac, m_dispatch.Left());
            Show(i, {BoardEvent::Kind::NoRow, "", 0, "", mac});
            Leave(i, mac);
            return;
        case Kind::InHand:
            port.progress->Step("already-done",
                                "device " + mac + " is being configured on the port " + taken.port +
                                    ": waiting for it to go away",
                                {{"mac", QString::fromStdString(mac)},
                                 {"elsewhere", QString::fromStdString(taken.port)}});
            Show(i, {BoardEvent::Kind::AlreadyDone, "in hand on " + taken.port, 0, "", mac});
            Leave(i, mac);
            return;
        case Kind::Held:
            SayHeld(*port.progress, mac, taken.note);
            Show(i, {BoardEvent::Kind::AlreadyDone, taken.note, 0, "", mac});
            Leave(i, mac);
            return;
        case Kind::Unavailable:
            FindLater(i, mac, taken.note);
            return;
        case Kind::NoneLeft:
            Retire(i, "no rows left");
            return;
    }
}

// The source could not say which row the device gets: the port looks for it again shortly,
// and finds it again if it is still there.
void BatchLoop::FindLater(size_t i, const std::string& mac, const std::string& why) {
    Port& port = m_ports[i];
    SayRowsUnavailable(*port.progress, mac, why, (kFindAgainMs + 999) / 1000);
    port.phase = Phase::Pausing;
    port.findAgain = Clock::now() + std::chrono::milliseconds(kFindAgainMs);
}

// In the device's process, before anything of the device: the batch's other descriptors go,
// its output goes where the batch wants it, and it enters the port's network.
bool BatchLoop::EnterPort(size_t i, Progress& progress, int frameFd, int textFd) {
    Port& port = m_ports[i];
    for (int fd : BatchFds()) {
        // The port's own file stays open: its lock then lasts as long as the device's
        // process, even one whose batch was killed.
        if (fd != frameFd && fd != textFd && (!port.ns || fd != port.ns->Fd()))
            close(fd);
    }
    if (!port.ns)
        return true;  // the machine's own network, where the process is
    // Its pipes may outlive the batch; what it cannot tell, the log holds.
    signal(SIGPIPE, SIG_IGN);
    if (m_view.statusLines) {
        dup2(textFd, STDERR_FILENO);
        close(textFd);
        progress.SetRelay(
            [frameFd](const std::string& step, const std::string& line, Weight weight) {
                WriteFrame(frameFd,
                           EncodeFrame(FrameKind::Event, EncodeProgressLine({step, weight, line})));
            });
        // Status lines come without -v, so without the ping log; the monitor's other lines
        // reach them through stderr, labelled there as the device's own are.
    } else {
        LabelMonitorLog(port.ns->Name());
    }
    std::string error;
    if (!EnterNamespace(port.ns->Fd(), &error)) {
        progress.Step("port-failed", "cannot reach the device through the port: " + error, {},
                      Weight::Result);
        return false;
    }
    return true;
}

void BatchLoop::StartDevice(size_t i, const SourceRow& row, const std::string& mac,
                            const std::string& address, int attempt) {
    Port& port = m_ports[i];
    if (attempt == 0)
        attempt = row.firstAttempt;
    auto device = std::make_unique<DeviceInHand>();
    device->row = &row;
    device->record = RowRecord(row, mac, address);
    device->record.port = Name(i);
    device->record.attempt = attempt;
    if (attempt == row.firstAttempt)
        m_voice->Found(*port.progress, row, m_dispatch.Count(), mac, address);
    else
        SayAgain(*port.progress, device->record, address);
    Show(i, {BoardEvent::Kind::Found, "", row.number, row.job.mode, mac});

    int text[2] = {-1, -1};
    if (m_view.statusLines && pipe2(text, O_CLOEXEC) != 0)
        text[0] = text[1] = -1;
    DeviceChildOptions options;
    options.quiet = !m_voice->HandlersSpeak();
    options.enter = [this, i, &text](Progress& progress, int frameFd) {
        return EnterPort(i, progress, frameFd, text[1]);
    };
    device->child =
        StartDeviceChild(row.job, m_login, device->record, m_log, *port.progress, options);
    CloseFd(text[1]);
    device->textFd = text[0];
    if (device->textFd >= 0)
        fcntl(device->textFd, F_SETFL, O_NONBLOCK);
    port.phase = Phase::Configuring;
    port.device = std::move(device);
    TellBusy(i, true);
    if (port.device->child.pid < 0) {
        OnDeviceEnd(i);  // no process: a failed device, logged here
        return;
    }
    fcntl(port.device->child.frameFd, F_SETFL, O_NONBLOCK);
    SetDeviceProcess(port.device->child.pid, static_cast<int>(i));
}

void BatchLoop::OnFrames(size_t i) {
    DeviceInHand& device = *m_ports[i].device;
    std::string bytes;
    const bool open = ReadAvailable(device.child.frameFd, bytes);
    device.frames.Feed(bytes.data(), bytes.size());
    while (auto frame = device.frames.Next()) {
        if (frame->kind == FrameKind::Report) {
            device.report = DecodeReport(frame->payload);
        } else if (auto line = DecodeProgressLine(frame->payload)) {
            Show(i, {BoardEvent::Kind::Step, line->line, 0, "", "", line->step});
            if (line->weight == Weight::Result)
                m_above.push_back(Labelled(i, line->line));
        }
    }
    if (!open)
        OnDeviceEnd(i);
}

void BatchLoop::OnText(size_t i, bool ended) {
    DeviceInHand& device = *m_ports[i].device;
    if (device.textFd < 0)
        return;
    const bool open = ReadAvailable(device.textFd, device.text) && !ended;
    for (size_t end; (end = device.text.find('\n')) != std::string::npos;) {
        std::string line = device.text.substr(0, end);
        device.text.erase(0, end + 1);
        const std::string own = "tarnvex-mini-cli: ";
        if (line.rfind(own, 0) == 0)
            line.erase(0, own.size());
        m_above.push_back(Labelled(i, EscapeControls(line)));
    }
    if (!open) {
        if (!device.text.empty())
            m_above.push_back(Labelled(i, EscapeControls(device.text)));
        device.text.clear();
        CloseFd(device.textFd);
    }
}

bool BatchLoop::MayRetry(const DeviceResult& result, const ResultRecord& record,
                         const SourceRow& row) const {
    // A device of unknown MAC could not be told from the next one on the cable.
    const int onThisDevice = record.attempt - row.firstAttempt + 1;
    return onThisDevice <= m_retry.retries && RetryMends(result.outcome.cause) &&
           !record.mac.empty() && !result.logFailed && !StopAsked();
}

void BatchLoop::OnDeviceEnd(size_t i) {
    Port& port = m_ports[i];
    DeviceInHand& device = *port.device;
    OnText(i, true);
    CloseFd(device.child.frameFd);
    DeviceResult result;
    if (device.child.pid > 0) {
        result = EndDeviceChild(device.child.pid, device.report);
        SetDeviceProcess(0, static_cast<int>(i));
    }
    ResultRecord record = device.record;
    record.result = EndRow(result, record, m_log, *port.progress);
    if (record.time.empty())
        record.time = LocalTimeStamp();
    if (!result.outcome.address.empty())
        record.address = result.outcome.address;  // the address that answered the login
    const SourceRow& row = *device.row;
    m_statusOfRow[row.number] = result.outcome.status;
    m_voice->DeviceEnded(*port.progress);
    const std::string line = ResultLine(result.outcome);
    const bool configured = result.outcome.status == cli_status::kConfigured;
    const std::chrono::duration<double> took = Clock::now() - device.started;
    port.device.reset();
    TellBusy(i, false);
    if (m_hooks.events)
        m_hooks.events->Result(EventName(i), record.result, took.count());
    if (MayRetry(result, record, row)) {
        const int seconds = (m_retry.pauseMs + 999) / 1000;
        SayRetry(*port.progress, record, seconds, record.attempt + 1,
                 row.firstAttempt + m_retry.retries);
        Show(i, {BoardEvent::Kind::Retrying, line, row.number, record.mode, record.mac});
        port.retry = PendingRetry{&row, record, line,
                                  Clock::now() + std::chrono::milliseconds(m_retry.pauseMs)};
        port.phase = Phase::Pausing;
        return;
    }
    m_dispatch.Record(row, record, true);
    Show(i, {BoardEvent::Kind::Result, line, row.number, record.mode, record.mac, "", configured});
    const std::string mac = record.mac;
    if (result.logFailed) {
        m_logFailed = true;
        m_dispatch.Close();
        RetireWaitingPorts("the results log cannot be written", true);
    }
    port.phase = Phase::Leaving;  // until it is told otherwise below
    if (m_dispatch.RowsLeft()) {
        SayWaitingGone(*port.progress, mac);
        Show(i, {BoardEvent::Kind::GoneWait});
        Leave(i, mac);
    } else {
        Retire(i, StopAsked()   ? "stopped"
                  : m_logFailed ? "the results log cannot be written"
                                : "no rows left");
    }
}

// The row of the device a port waited to try again ends with the attempt that ended.
void BatchLoop::GiveUpRetry(size_t i, const std::string& why) {
    Port& port = m_ports[i];
    PendingRetry retry = std::move(*port.retry);
    port.retry.reset();
    SayNoFurtherAttempt(*port.progress, retry.last, why);
    m_dispatch.Record(*retry.row, retry.last, true);
    Show(i, {BoardEvent::Kind::Result, retry.lastLine, retry.row->number, retry.last.mode,
             retry.last.mac});
}

// A port's pause before a device's next attempt is over, or the device has not answered again
// in time.
void BatchLoop::OnDue(size_t i) {
    Port& port = m_ports[i];
    if (port.phase == Phase::Pausing) {
        port.phase = Phase::Finding;
        port.retry->due = Clock::now() + std::chrono::milliseconds(m_retry.answerMs);
        port.watcher.Find();
        return;
    }
    GiveUpRetry(i, "it did not answer again within " + std::to_string(m_retry.answerMs / 1000) +
                       " s: it went away");
    TellUp(i, false);
    // The port goes on looking, now for the next device.
    if (m_dispatch.RowsLeft()) {
        m_voice->Waiting(*port.progress, m_dispatch);
        Show(i, {BoardEvent::Kind::Waiting});
    } else {
        Retire(i, "no rows left");
    }
}

int BatchLoop::PollTimeout() const {
    std::optional<Clock::time_point> next;
    const auto atLeast = [&next](Clock::time_point due) {
        next = next ? std::min(*next, due) : due;
    };
    for (const Port& port : m_ports) {
        if (port.retry && (port.phase == Phase::Pausing || port.phase == Phase::Finding))
            atLeast(port.retry->due);
        if (port.findAgain)
            atLeast(*port.findAgain);
    }
    if (!next)
        return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
}

int BatchLoop::PeriodicTimeout() const {
    const int retry = PollTimeout();
    const int periodic =
        m_hooks.periodic ? m_hooks.periodic->MillisecondsUntilDue(Clock::now()) : -1;
    if (retry < 0 || periodic < 0)
        return std::max(retry, periodic);
    return std::min(retry, periodic);
}

void BatchLoop::RunPeriodic() {
    // A source that learns in its periodic work that its rows are gone (another station took
    // them) ends the ports that wait for a device.
    if (m_hooks.periodic && m_hooks.periodic->RunDue(Clock::now()) && !m_dispatch.RowsLeft())
        RetireWaitingPorts("no rows left");
}

std::vector<std::string> BatchLoop::PortsConfiguring() const {
    std::vector<std::string> names;
    for (size_t i = 0; i < m_ports.size(); ++i) {
        if (m_ports[i].phase == Phase::Configuring)
            names.push_back(Name(i));
    }
    return names;
}

void BatchLoop::OnSignal() {
    char drain[64];
    while (read(m_wake[0], drain, sizeof drain) > 0) {
    }
    if (!StopAsked())
        return;
    const std::vector<std::string> configuring = PortsConfiguring();
    m_voice->Stopping(m_progress, configuring);
    m_dispatch.Close();
    RetireWaitingPorts("stopped", true);
    if (!m_stopTold && m_hooks.events) {
        std::vector<std::string> names;
        for (size_t i = 0; i < m_ports.size(); ++i) {
            if (m_ports[i].phase == Phase::Configuring)
                names.push_back(EventName(i));
        }
        m_hooks.events->Stopping(names);
    }
    m_stopTold = true;
}

bool BatchLoop::AllIdle() const {
    return std::all_of(m_ports.begin(), m_ports.end(),
                       [](const Port& port) { return port.phase == Phase::Idle; });
}

int BatchLoop::Run() {
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return cli_status::kFailed;
    ResetBatchStop();
    GuardBatch(!m_voice->HandlersSpeak(), m_wake[1]);
    if (!StartWatchers()) {
        for (Port& port : m_ports)
            port.watcher.Stop();
        return cli_status::kFailed;
    }
    for (size_t i = 0; i < m_ports.size() && m_dispatch.RowsLeft(); ++i)
        Find(i);
    if (m_hooks.events)
        m_hooks.events->Ready();
    if (StopAsked())
        OnSignal();
    Draw();

    // What each entry of the poll set is.
    struct Source {
        enum class Kind { Wake, Watcher, Frames, Text } kind;
        size_t port;
    };
    while (!AllIdle()) {
        std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}};
        std::vector<Source> sources{{Source::Kind::Wake, 0}};
        for (size_t i = 0; i < m_ports.size(); ++i) {
            const Port& port = m_ports[i];
            if (port.phase == Phase::Finding || port.phase == Phase::Leaving) {
                fds.push_back({port.watcher.Fd(), POLLIN, 0});
                sources.push_back({Source::Kind::Watcher, i});
            }
            if (port.device) {
                fds.push_back({port.device->child.frameFd, POLLIN, 0});
                sources.push_back({Source::Kind::Frames, i});
                if (port.device->textFd >= 0) {
                    fds.push_back({port.device->textFd, POLLIN, 0});
                    sources.push_back({Source::Kind::Text, i});
                }
            }
        }
        const int polled = poll(fds.data(), fds.size(), PeriodicTimeout());
        RunPeriodic();
        if (polled < 0) {
            if (errno != EINTR)
                break;
            OnSignal();
            Draw();
            continue;
        }
        for (size_t i = 0; i < m_ports.size(); ++i) {
            Port& port = m_ports[i];
            if (port.retry && (port.phase == Phase::Pausing || port.phase == Phase::Finding) &&
                port.retry->due <= Clock::now())
                OnDue(i);
            if (port.findAgain && *port.findAgain <= Clock::now()) {
                port.findAgain.reset();
                port.phase = Phase::Finding;
                port.watcher.Find();
            }
        }
        for (size_t k = 0; k < fds.size(); ++k) {
            if (!fds[k].revents)
                continue;
            const Source& s = sources[k];
            Port& port = m_ports[s.port];
            switch (s.kind) {
                case Source::Kind::Wake:
                    OnSignal();
                    break;
                case Source::Kind::Watcher:
                    // A port retired meanwhile (by a stop) no longer listens.
                    if (port.phase == Phase::Finding || port.phase == Phase::Leaving)
                        OnWatcher(s.port);
                    break;
                case Source::Kind::Frames:
                    if (port.device && port.device->child.frameFd == fds[k].fd)
                        OnFrames(s.port);
                    break;
                case Source::Kind::Text:
                    if (port.device && port.device->textFd == fds[k].fd)
                        OnText(s.port, false);
                    break;
            }
        }
        Draw();
    }
    return Finish();
}

int BatchLoop::Finish() {
    for (Port& port : m_ports)
        port.watcher.Stop();
    // The rows given and those no device got (a source shared with other stations has more
    // rows than it gives here).
    const int given = m_dispatch.Given();
    const int rows = given + m_dispatch.Left();
    int status = cli_status::kConfigured;
    for (const auto& [row, rowStatus] : m_statusOfRow) {
        if (rowStatus != cli_status::kConfigured) {
            status = rowStatus;
            break;
        }
    }
    if (m_logFailed) {
        m_progress.Step("stopped", "stopped: the results log cannot be written", {},
                        Weight::Result);
        status = cli_status::kFailed;
    } else if (given < rows) {
        m_voice->Stopped(m_progress, given, rows, m_log, m_portFailed);
        status = StopAsked() ? cli_status::kStopped : cli_status::kFailed;
    }
    std::vector<Progress*> ports;
    for (Port& port : m_ports)
        ports.push_back(port.progress.get());
    m_voice->Summary(m_progress, ports, m_board, rows);
    Draw();
    return status;
}

}  // namespace

int RunBatch(RowSource& rows, const LoginAccount& login, const ResultsLog& log, Progress& progress,
             std::vector<PortNamespace>& ports, const StationView& view, const RetryRule& retry,
             const BatchHooks& hooks) {
    BatchLoop loop(rows, login, log, progress, ports, view, retry, hooks);
    return loop.Run();
}
