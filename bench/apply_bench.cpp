// From pressing the apply page's button to the success message, against a fake IAD that
// answers at once. The floor is the fixed pauses of the sequence for DHCP: the address-mode
// command, "y" and the three closing commands, 300 + 200 + 3 x 300 ms = 1.4 s.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>

#include "base/settings.h"
#include "bench/statement.h"
#include "channel/channel_seams.h"
#include "channel/command_channel.h"
#include "channel/iad_socket.h"
#include "pages/apply_dlg.h"
#include "pages/show_message.h"
#include "tools/fake_iad/fake_iad.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFloorSeconds = 1.4;

std::string DemoDevice() {
    return fakeiad::ReadWholeFile(SCENARIO_DIR "/demo.scn", nullptr).value_or("");
}

void BM_ApplyToSuccessMessage(benchmark::State& state) {
    const std::string device = DemoDevice();
    Clock::time_point shown{};
    SetMessageSink([&](const ShownMessage&) { shown = Clock::now(); });
    ChannelSeam().startMonitor = [] {};  // the monitor would probe the real address
    double total = 0;
    for (auto _ : state) {
        ResetSharedSettings();
        std::string error;
        fakeiad::FakeIad iad(*fakeiad::ParseScenario(device, &error));
        iad.Start(&error);
        ChannelSeam().addresses = {"127.0.0.1"};
        ChannelSeam().port = iad.Port();
        if (OpenCommandChannel({g_loginUser, g_loginPassword}).result !=
            ChannelOpenResult::Opened) {
            state.SkipWithError("no channel");
            break;
        }
        g_connMode = "dhcp";
        CApplyDlg page;
        const Clock::time_point pressed = Clock::now();
        page.accept();
        const double seconds = std::chrono::duration<double>(shown - pressed).count();
        if (page.m_nResult != 0) {
            state.SkipWithError("the sequence failed");
            break;
        }
        state.SetIterationTime(seconds);
        total += seconds;
        g_iadSocket.reset();
    }
    const double mean = total / static_cast<double>(state.iterations());
    state.counters["overhead_%"] = (mean - kFloorSeconds) / kFloorSeconds * 100.0;
}

}  // namespace

// Manual time takes the value set by SetIterationTime, which leaves the set-up and the opening of
// the channel out of the result. The count is fixed because each iteration waits at least 1.4 s,
// about 7 s for the five.
BENCHMARK(BM_ApplyToSuccessMessage)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Has to come before QApplication, which picks its platform plugin when constructed. The final
    // 0 leaves a value already in the environment alone, so the page can still be run on a real
    // display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    bench::StateComparison(
        "the apply page's button pressed to the success message, DHCP, against a fake IAD on "
        "loopback that answers at once",
        "the sequence's fixed pauses: the address-mode command, \"y\" and the three closing "
        "commands, 300 + 200 + 3 x 300 ms = 1.4 s (overhead_% is the time above it)");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
