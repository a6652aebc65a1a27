// The wizard's start, from exec to its first window mapped on a private X server, against the
// honest floor: a bare QDialog program that shows the same agreement text in the same font
// (bare_agreement_dialog). Each start is a process of its own with a runtime directory of its
// own, so a running wizard's single-instance marker never meets it; the parent watches the
// server for the map and then ends the child, whose own CPU time and peak resident memory
// come from wait4. Both get the session bus address the wizard would choose for itself, so
// that neither pays for a bus the other does not meet: without one libdbus would autolaunch a
// dbus-daemon for the floor, which the wizard never does. Goal: the wizard within 1.1 times
// the floor.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/qt_environment.h"
#include "bench/child_process.h"
#include "bench/median.h"
#include "bench/statement.h"
#include "private_x_server.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kMapTimeout = std::chrono::seconds(30);
constexpr const char* kAgreementCaption = "Toramo";

PrivateXServer* g_x = nullptr;

struct Start {
    double mapSeconds = 0;
    double cpuSeconds = 0;  // the child's own, user and system
    double peakMiB = 0;
    std::string error;  // empty when the agreement page was mapped
};

// A directory that only this start uses, removed with everything in it.
class RuntimeDir {
  public:
    RuntimeDir() {
        char pattern[] = "/tmp/tarnvex-bench-runtime.XXXXXX";  // mkdtemp makes it mode 0700
        if (mkdtemp(pattern))
            path = pattern;
    }
    ~RuntimeDir() {
        if (!path.empty())
            std::filesystem::remove_all(path);
    }
    std::string path;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string WindowTitle(xcb_window_t window) {
    const char* name = "_NET_WM_NAME";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(g_x->c, xcb_intern_atom(g_x->c, 0, std::strlen(name), name), nullptr),
        &std::free);
    if (!atom)
        return {};
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> title(
        xcb_get_property_reply(
            g_x->c,
            xcb_get_property(g_x->c, 0, window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
            nullptr),
        &std::free);
    if (!title)
        return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(title.get())),
                       static_cast<size_t>(xcb_get_property_value_length(title.get())));
}

// The session bus address of every start: the caller's when the wizard would keep it, else
// what the wizard sets for itself ("disabled:"; a private runtime directory holds no bus).
std::string SessionBusAddress() {
    const char* current = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::optional<std::string> caller =
        current ? std::optional<std::string>(current) : std::nullopt;
    return SessionBusAddressFor(caller, "", false).value_or(caller.value_or(""));
}

// The environment of the caller, with the private display and runtime directory and the
// session bus address above.
std::vector<std::string> ChildEnvironment(const std::string& runtimeDir) {
    return bench::EnvironmentWith({{"DISPLAY", g_x->display},
                                   {"XDG_RUNTIME_DIR", runtimeDir},
                                   {"QT_QPA_PLATFORM", "xcb"},
                                   {"DBUS_SESSION_BUS_ADDRESS", SessionBusAddress()}},
                                  {"WAYLAND_DISPLAY"});
}

// Waits for a top-level window to be mapped; the window, or 0 when the child ended first or
// the time ran out.
xcb_window_t AwaitFirstMap(pid_t child, Clock::time_point* mappedAt) {
    const Clock::time_point deadline = Clock::now() + kMapTimeout;
    pollfd fd{xcb_get_file_descriptor(g_x->c), POLLIN, 0};
    while (Clock::now() < deadline) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(g_x->c)) {
            const bool mapped =
                (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                reinterpret_cast<xcb_map_notify_event_t*>(event)->event == g_x->root;
            const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
            std::free(event);
            if (mapped) {
                *mappedAt = Clock::now();
                return window;
            }
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG | WNOWAIT) == child)
            return 0;
        poll(&fd, 1, 20);  // woken by the server's events; the timeout only notices an exit
    }
    return 0;
}

Start StartOnce(const char* program) {
    Start start;
    RuntimeDir runtime;
    if (runtime.path.empty()) {
        start.error = "no runtime directory could be made";
        return start;
    }
    const std::vector<std::string> env = ChildEnvironment(runtime.path);
    const std::string output = runtime.path + "/output.txt";

    while (xcb_generic_event_t* stale = xcb_poll_for_event(g_x->c))
        std::free(stale);  // the last child's windows going away
    const Clock::time_point exec = Clock::now();
    const pid_t pid = bench::StartChild({program}, env, output, &start.error);
    if (pid < 0)
        return start;
    Clock::time_point mapped{};
    const xcb_window_t window = AwaitFirstMap(pid, &mapped);
    const std::string title = window ? WindowTitle(window) : std::string();
    kill(pid, SIGKILL);
    const bench::ChildCost cost = bench::ReapChild(pid);

    start.mapSeconds = std::chrono::duration<double>(mapped - exec).count();
    start.cpuSeconds = cost.cpuSeconds;
    start.peakMiB = cost.peakMiB;
    if (!window)
        start.error = std::string(program) + " mapped no window";
    else if (title != kAgreementCaption)
        start.error =
            std::string(program) + "'s first window was \"" + title + "\", not the agreement page";
    if (!start.error.empty())
        start.error += "; its output: " + ReadFile(output);
    return start;
}

void BM_ExecToFirstWindowMapped(benchmark::State& state) {
    const char* programs[] = {WIZARD_PATH, BARE_AGREEMENT_DIALOG};
    // Warm the page cache and the font caches for both, so that neither pays for the other.
    for (const char* program : programs)
        if (std::string error = StartOnce(program).error; !error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
    std::vector<double> map[2], cpu[2], peak[2];
    int round = 0;
    for (auto _ : state) {
        // Alternate the order, so that neither always runs right after the other.
        for (int k = 0; k < 2; ++k) {
            const int which = (round + k) % 2;
            const Start start = StartOnce(programs[which]);
            if (!start.error.empty()) {
                state.SkipWithError(start.error.c_str());
                return;
            }
            map[which].push_back(start.mapSeconds);
            cpu[which].push_back(start.cpuSeconds);
            peak[which].push_back(start.peakMiB);
            if (which == 0)
                state.SetIterationTime(start.mapSeconds);
        }
        ++round;
    }
    auto ms = [](const std::vector<double>& v) { return bench::Median(v) * 1000.0; };
    state.counters["wizard_map_ms"] = ms(map[0]);
    state.counters["bare_map_ms"] = ms(map[1]);
    state.counters["map_ratio"] = bench::Median(map[0]) / bench::Median(map[1]);  // goal <= 1.1
    state.counters["wizard_cpu_ms"] = ms(cpu[0]);
    state.counters["bare_cpu_ms"] = ms(cpu[1]);
    state.counters["cpu_ratio"] = bench::Median(cpu[0]) / bench::Median(cpu[1]);  // goal <= 1.1
    state.counters["wizard_peak_MiB"] = bench::Median(peak[0]);
    state.counters["bare_peak_MiB"] = bench::Median(peak[1]);
    state.counters["peak_ratio"] = bench::Median(peak[0]) / bench::Median(peak[1]);  // goal <= 1.1
    state.SetLabel("medians of the starts");
}

}  // namespace

BENCHMARK(BM_ExecToFirstWindowMapped)
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // for the X server's QProcess
    bench::StateComparison(
        "tarnvex-mini from exec to its first window (the agreement page) mapped on a private X "
        "server, without a window manager: the time, the child's CPU time and its peak RSS; "
        "each start with a private XDG_RUNTIME_DIR, ended once mapped",
        "bare_agreement_dialog: a bare QDialog showing the same agreement text in the same font "
        "at the same size, started and measured alike, with the same session bus address as the "
        "wizard's (below). Goal: each ratio <= 1.1");
    const std::string bus = SessionBusAddress();
    benchmark::AddCustomContext("session bus of both", bus == "disabled:"
                                                           ? "none (DBUS_SESSION_BUS_ADDRESS="
                                                             "disabled:, nothing autolaunched)"
                                                           : bus);
    benchmark::Initialize(&argc, argv);
    PrivateXServer x;
    std::string why;
    if (!x.Start(&why)) {
        std::cerr << "bench_startup: " << why << '\n';
        return 2;
    }
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x.c, x.root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x.c);
    g_x = &x;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
