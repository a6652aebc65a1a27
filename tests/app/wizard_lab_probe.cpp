// The whole wizard with its real addresses, its real link monitor and real pauses, played by
// the test driver. It talks to 192.168.100.1 and 1.1.1.1, so it runs only inside the lab.
//   wizard_lab_probe MODE [--cut-after-ms N | --short-silence | --broken-stdout | --long-pppoe]
// MODE is pppoe, dhcp, static, or "close-mode" (Esc on the mode page). With --cut, N ms after
// the apply page's sequence started the IAD's namespace drops ICMP echo requests and the telnet
// port, as if the device had gone. With --short-silence the channel's time runs forty times
// faster from the apply page's start on (the login before it keeps real time), so a reply
// without its marker ends in three seconds, not two minutes.
// With --broken-stdout the standard output is a pipe whose reader has gone, as when the output
// was piped into `head`; the probe's own lines then go to stderr. With --long-pppoe the PPPoE
// page gets a 50-byte account and a 20-byte password. It starts as the program does.
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "app/setup_app.h"
#include "base/platform_init.h"
#include "channel/channel_seams.h"
#include "channel/link_monitor_thread.h"
#include "fast_channel_time.h"
#include "pages/show_message.h"
#include "pages/system_box.h"
#include "probe_report.h"
#include "tools/fake_iad/lab_namespace.h"
#include "wizard_driver.h"

namespace {

using Clock = std::chrono::steady_clock;

// How much faster the channel's time runs with --short-silence.
constexpr int kShortSilenceFactor = 40;

double SecondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

void CutTheLink() {
    const char* iad = std::getenv("LAB_IAD_NS");
    const std::string rules =
        "table inet cut {\n"
        "  chain input {\n"
        "    type filter hook input priority 0;\n"
        "    icmp type echo-request drop\n"
        "    tcp dport 23 drop\n"
        "  }\n"
        "}";
    std::string command =
        std::string("ip netns exec ") + iad + " nft -f - <<'RULES'\n" + rules + "\nRULES\n";
    if (std::system(command.c_str()) != 0)
        ProbeReport("cut", "failed");
}

// Standard output becomes a pipe that nobody reads any more: every write to it fails.
void BreakStandardOutput() {
    int ends[2];
    if (pipe(ends) != 0 || dup2(ends[1], STDOUT_FILENO) < 0)
        std::abort();
    close(ends[0]);
    close(ends[1]);
}

}  // namespace

int main(int argc, char** argv) {
    if (!PrepareProcess())
        return 1;
    std::string why;
    if (!fakeiad::InsideLabNamespace(&why)) {
        std::cerr << "wizard_lab_probe: " << why << '\n';
        return 2;
    }
    QApplication app(argc, argv);
    WizardChoices choices;
    std::string mode = argc > 1 ? argv[1] : "dhcp";
    choices.mode = mode == "close-mode" ? "" : mode;
    const std::string option = argc > 2 ? argv[2] : "";
    int cutAfterMs = option == "--cut-after-ms" && argc > 3 ? std::atoi(argv[3]) : -1;
    FILE* report = option == "--broken-stdout" ? stderr : stdout;
    if (option == "--broken-stdout")
        BreakStandardOutput();
    if (option == "--long-pppoe") {
        choices.pppoeUser = "ppp.account.0123456789.long-names@broadband.isp.cn";
        choices.pppoePassword = "Pw-0123456789abcdefg";
    }
    if (option == "--short-silence") {
        ChannelSeam().startMonitor = [] {
            StartLinkMonitorThread();
            UseFastChannelTime(kShortSilenceFactor);
        };
    }

    Clock::time_point cutAt{};
    SetMessageSink([&](const ShownMessage& m) {
        std::string shown = m.caption.toStdString() + '|' + m.text.toStdString();
        if (cutAfterMs >= 0)
            shown += "|after-cut=" + std::to_string(SecondsSince(cutAt));
        ProbeReport("message", shown, report);
    });
    SetSystemMessageSink(
        [&](const SystemMessage& m) { ProbeReport("box", m.text.toStdString(), report); });

    std::thread cutter;
    if (cutAfterMs >= 0) {
        // Timed from the press of the apply page's button, when its sequence starts the link
        // monitor: a timer of the page's would not run while the sequence waits on the device,
        // so it could miss the sequence altogether.
        ChannelSeam().startMonitor = [&] {
            StartLinkMonitorThread();
            cutter = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(cutAfterMs));
                cutAt = Clock::now();
                CutTheLink();
            });
        };
    }

    CSetupApp wizard;
    WizardDriver driver(choices);
    bool result = wizard.InitInstance();
    if (cutter.joinable())
        cutter.join();
    for (const std::string& page : driver.PagesSeen())
        ProbeReport("page", page, report);
    ProbeReport("guard", wizard.m_guard.HoldsHandle() ? "held" : "released", report);
    ProbeReport("result", result ? "true" : "false", report);
    std::fflush(report);
    // The monitor's thread and the connection end with the process.
    std::_Exit(wizard.ExitStatus());
}
