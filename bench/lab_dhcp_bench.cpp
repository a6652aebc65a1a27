// The whole DHCP setup in the network lab, in real time with the real link monitor: from the
// press of "我同意" (the channel opened as the agreement page opens it) and from the press of
// the apply page's button to the success message, in wall and CPU time. Beside it the floor
// of the same dialogue as an Expect-style script would run it: the same bytes, each line sent
// as soon as the device's prompt is there, none of the wizard's fixed pauses. The apply part's
// own floor is its pauses, 1.4 s; the goal is at most 1.02 times that.
// Talks to the IAD's real addresses, so it runs only inside the lab: bench/lab-dhcp.sh.
#include <benchmark/benchmark.h>
#include <time.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <iostream>

#include "base/settings.h"
#include "bench/scripted_dhcp.h"
#include "bench/statement.h"
#include "channel/command_channel.h"
#include "pages/apply_dlg.h"
#include "pages/show_message.h"
#include "tools/fake_iad/lab_namespace.h"

namespace {

using Clock = std::chrono::steady_clock;

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double SecondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

void BM_LabDhcpRun(benchmark::State& state) {
    SetMessageSink([](const ShownMessage&) {});
    for (auto _ : state) {
        const bench::ScriptedRun scripted = bench::ScriptedDhcpRun();
        if (!scripted.ok) {
            state.SkipWithError("the scripted dialogue failed");
            break;
        }

        ResetSharedSettings();
        const double cpuBefore = ProcessCpuSeconds();
        const Clock::time_point agreed = Clock::now();
        if (OpenCommandChannel({g_loginUser, g_loginPassword}).result !=
            ChannelOpenResult::Opened) {
            state.SkipWithError("no channel");
            break;
        }
        const double openSeconds = SecondsSince(agreed);
        const double openCpu = ProcessCpuSeconds() - cpuBefore;
        g_connMode = "dhcp";
        CApplyDlg page;
        const double applyCpuBefore = ProcessCpuSeconds();
        const Clock::time_point pressed = Clock::now();
        page.accept();
        const double applySeconds = SecondsSince(pressed);
        const double applyCpu = ProcessCpuSeconds() - applyCpuBefore;
        if (page.m_nResult != 0) {
            state.SkipWithError("the sequence failed");
            break;
        }
        state.SetIterationTime(openSeconds + applySeconds);
        state.counters["open_wall_s"] = openSeconds;
        state.counters["open_cpu_s"] = openCpu;
        state.counters["apply_wall_s"] = applySeconds;
        state.counters["apply_cpu_s"] = applyCpu;
        state.counters["script_floor_s"] = scripted.wholeSeconds;
        state.counters["apply_per_floor"] = applySeconds / bench::kApplyPauseSeconds;  // <= 1.02
    }
}

}  // namespace

BENCHMARK(BM_LabDhcpRun)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    std::string why;
    if (!fakeiad::InsideLabNamespace(&why)) {
        std::cerr << "bench_lab_dhcp: " << why << "; run it with bench/lab-dhcp.sh\n";
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    bench::StateComparison(
        "the whole DHCP setup in the network lab with the real link monitor: the channel opened "
        "as \"我同意\" opens it (open_*) and the apply page's button to the success message "
        "(apply_*), wall and CPU time",
        "the same dialogue sent as an Expect-style script without the wizard's pauses "
        "(script_floor_s); for the apply part its fixed pauses, 1.4 s. Goal: apply_per_floor "
        "<= 1.02");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
