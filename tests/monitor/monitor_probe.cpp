// Runs the link monitor on its worker thread the way the wizard does, for tests that need a
// process of its own. The monitor's log goes to stdout; the probe's reports (probe_report.h)
// to stderr.
//
//   monitor_probe busy ALERT   The monitor gets no socket and must end the process through
//                              the alert program ALERT, while this UI thread is in a 30 s
//                              wait that prints "success" if it ever completes.
//   monitor_probe watch [report-fatal]
//                              Real socket and destination. Reports "pid=N", starts the
//                              monitor when a line arrives on stdin, reports "link_lost" once
//                              the flag rises. report-fatal: a fatal end prints
//                              "box=caption|text" and exits 1 instead of showing the box.
#include <poll.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/link_lost.h"
#include "base/settings.h"
#include "channel/link_monitor_thread.h"
#include "monitor/icmp_socket.h"
#include "monitor/monitor_config.h"
#include "monitor/monitor_seams.h"
#include "probe_report.h"

namespace {

bool Has(int argc, char** argv, const char* word) {
    for (int i = 2; i < argc; ++i)
        if (std::strcmp(argv[i], word) == 0)
            return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    QApplication app(argc, argv);
    const std::string mode = argv[1];
    if (mode == "busy" && argc == 3) {
        MonitorSeam().openSocket = [](uint16_t) { return IcmpSocketResult{nullptr, 13}; };
        MonitorSeam().alertProgram = argv[2];
        ProbeReportLine("busy", stderr);
        ClearLinkLost();
        StartLinkMonitorThread();  // as the apply page starts it
        // Like a command wait: blocked in poll(2) for 30 s, no event processing.
        pollfd wake{LinkLostWakeFd(), POLLIN, 0};
        poll(&wake, 1, 30'000);
        std::printf("success\n");
        return 0;
    }
    if (mode != "watch")
        return 2;
    if (Has(argc, argv, "report-fatal")) {
        MonitorConfiguration().fatalEnd = [](const SystemMessage& m) {
            ProbeReport("box", m.caption.toStdString() + '|' + m.text.toStdString(), stderr);
            _exit(1);
        };
    }
    ProbeReport("pid", std::to_string(getpid()), stderr);
    if (std::getchar() == EOF)
        return 3;
    ClearLinkLost();
    StartLinkMonitorThread();  // as the apply page starts it
    // As a waiting exchange: blocked until the monitor's wake-up, then the flag.
    pollfd wake{LinkLostWakeFd(), POLLIN, 0};
    while (g_linkLost.load() != 1)
        poll(&wake, 1, 1000);
    ProbeReportLine("link_lost", stderr);
    return 0;
}
