// Runs the program's own code against one hostile device and reports what the user would
// get: the channel opened as the agreement page opens it, then (for "page") the apply page
// with its button pressed. Every report line starts with '@'; the link monitor's log is the
// rest of the standard output.
//
//   matrix_probe open|page MODE [--loopback PORT ADDRESS...] [--fast] [--record]
//                [--iad-nft start|first-exchange RULE] [--pppoe USER PASSWORD]
//
// --loopback  the channel goes to ADDRESS... on PORT and no link monitor starts; without it
//             the real addresses and the real monitor are used, which is allowed only inside
//             the network lab (tools/netns-lab.sh).
// --fast      the channel's time (pauses, clock, idle waits) runs two hundred times faster
//             (fifty in a sanitizer build), so silence bounds and ceilings end soon.
// --iad-nft   adds an nftables input rule in the lab's IAD namespace when the run starts, or
//             when the first command exchange has sent its first bytes.
// --pppoe     the PPPoE user name and password the page stored (user@isp and secret unless
//             given).
// --record    the wizard's record of the dialogue is kept, as the wizard keeps it, in a state
//             folder of the probe's own that goes when it ends.
//
// Reports: @open=RESULT, @page=M_NRESULT, @message=CAPTION|TEXT, @box=CAPTION|TEXT,
// @address=G_IADADDRESS, @link_lost=N, @responsive,
// @settings=LOGIN|PASSWORD|MODE|PPPOE USER|PPPOE PASSWORD|IP|MASK|GATEWAY,
// @rss_growth_kib=N (peak resident size over the size before the run),
// @longest_stall_ms=N (the longest time the event loop went unserved during the run),
// @record_bytes=N (with --record: the size of the record).
#include <sys/stat.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/dialogue_record.h"
#include "base/settings.h"
#include "channel/channel_seams.h"
#include "channel/command_channel.h"
#include "controls/skin_button.h"
#include "fast_channel_time.h"
#include "matrix_probe_options.h"
#include "pages/apply_dlg.h"
#include "pages/channel_messages.h"
#include "pages/show_message.h"
#include "pages/system_box.h"
#include "pages/windows_kept_alive.h"
#include "probe_report.h"
#include "tools/fake_iad/lab_namespace.h"

namespace {

void Report(const std::string& line) {
    ProbeReportLine(line);
}

std::string Line(const QString& text) {
    return text.toStdString();
}

long StatusKib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0)
            return std::atol(line.c_str() + n + 1);
    return -1;
}

// Starts the peak resident size afresh from the current size.
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// How long the event loop goes unserved: a thread posts an event every few milliseconds, and
// the longest time between two of their deliveries is the longest the windows could not
// have painted. Not under the thread sanitizer, which sees the thread but not the locks of a
// toolkit built without it.
#if defined(__SANITIZE_THREAD__)
constexpr bool kStallsMeasured = false;
#else
constexpr bool kStallsMeasured = true;
#endif

class StallMeter : public QObject {
  public:
    StallMeter() : m_last(Now()) {
        if (!kStallsMeasured)
            return;
        m_poster = std::thread([this] {
            while (!m_stop.load()) {
                QCoreApplication::postEvent(this, new QEvent(QEvent::User));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~StallMeter() override {
        if (!m_poster.joinable())
            return;
        m_stop.store(true);
        m_poster.join();
        QCoreApplication::removePostedEvents(this);
    }
    // -1 where nothing was measured.
    long long LongestMs() {
        if (!kStallsMeasured)
            return -1;
        Served();  // the time since the last delivery counts too
        return m_longest;
    }

  protected:
    bool event(QEvent*) override {
        Served();
        return true;
    }

  private:
    void Served() {
        const long long now = Now();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    static long long Now() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    std::atomic<bool> m_stop{false};
    std::thread m_poster;
    long long m_last = 0;
    long long m_longest = 0;
};

bool AddIadRule(const std::string& rule) {
    const char* ns = std::getenv("LAB_IAD_NS");
    if (!ns)
        return false;
    const std::string file = "/tmp/matrix-probe-" + std::to_string(getpid()) + ".nft";
    std::ofstream(file) << "table ip matrix {\n chain input {\n"
                           "  type filter hook input priority 0;\n  "
                        << rule << "\n }\n}\n";
    const std::string command = "ip netns exec '" + std::string(ns) + "' nft -f " + file;
    const bool ok = std::system(command.c_str()) == 0;
    std::remove(file.c_str());
    Report(std::string("nft=") + (ok ? "added" : "failed"));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<ProbeOptions> options = ParseProbeOptions(argc, argv);
    if (!options)
        return 64;
    const bool loopback = options->Loopback();
    if (!loopback) {
        std::string why;
        if (!fakeiad::InsideLabNamespace(&why)) {
            std::cerr << "matrix_probe: " << why << '\n';
            return 2;
        }
    }
    const std::string& stage = options->stage;
    const std::string& nftPoint = options->nftPoint;
    const std::string& nftRule = options->nftRule;

    QApplication app(argc, argv);
    ResetSharedSettings();
    g_connMode = options->mode;
    g_pppoeUser = options->pppoeUser;
    g_pppoePassword = options->pppoePassword;
    g_staticIp = "192.168.1.10";
    g_staticMask = "255.255.255.0";
    g_staticGateway = "192.168.1.1";
    if (loopback) {
        ChannelSeam().addresses = options->addresses;
        ChannelSeam().port = static_cast<unsigned short>(options->port);
        ChannelSeam().startMonitor = [] {};
    }
    bool exchanged = false;
    ChannelSeam().exchangeStarted = [&] {
        if (!exchanged && nftPoint == "first-exchange")
            AddIadRule(nftRule);
        exchanged = true;
    };
    if (options->fast)
        UseFastChannelTime(kFastTimeFactor);
    SetMessageSink(
        [](const ShownMessage& m) { Report("message=" + Line(m.caption) + '|' + Line(m.text)); });
    SetSystemMessageSink(
        [](const SystemMessage& m) { Report("box=" + Line(m.caption) + '|' + Line(m.text)); });

    // The page's first showing loads fonts and styles; that is not the device's doing.
    {
        CApplyDlg warm;
        warm.show();
        QApplication::processEvents();
    }
    if (nftPoint == "start")
        AddIadRule(nftRule);
    std::string stateDir;
    std::optional<WizardDialogueRecord> record;
    if (options->record) {
        char dir[] = "/tmp/matrix-probe-state-XXXXXX";
        if (!mkdtemp(dir))
            return 2;
        stateDir = dir;
        setenv("XDG_STATE_HOME", dir, 1);
        record.emplace();
    }
    const long before = StatusKib("VmRSS:");
    ResetPeak();
    StallMeter stalls;

    const char* results[] = {"Opened", "LoginFailed", "SetupFailed"};
    ChannelOpening opening;
    {
        const WindowsKeptAlive alive;  // as the agreement page keeps its windows alive
        opening = OpenCommandChannel({g_loginUser, g_loginPassword});
    }
    const ChannelOpenResult opened = opening.result;
    if (opened == ChannelOpenResult::LoginFailed)
        ShowChannelOutcome(*OutcomeOf(opening));  // as the agreement page shows it
    Report(std::string("open=") + results[static_cast<int>(opened)]);
    if (stage == "page" && opened == ChannelOpenResult::Opened) {
        CApplyDlg page;
        QTimer::singleShot(0, &page, [&page] { QTest::mouseClick(page.m_btnOk, Qt::LeftButton); });
        page.DoModal();
        Report("page=" + std::to_string(page.m_nResult));
    }
    const long long stall = stalls.LongestMs();
    const long peak = StatusKib("VmHWM:");
    if (record) {
        const std::string path = record->Path();
        record.reset();  // writes what it holds
        struct stat st {};
        Report("record_bytes=" + std::to_string(stat(path.c_str(), &st) == 0 ? st.st_size : -1));
        std::remove(path.c_str());
        rmdir((stateDir + "/tarnvex-mini").c_str());
        rmdir(stateDir.c_str());
    }
    Report("longest_stall_ms=" + std::to_string(stall));
    Report("address=" + g_iadAddress);
    Report("settings=" + g_loginUser + '|' + g_loginPassword + '|' + g_connMode + '|' +
           g_pppoeUser + '|' + g_pppoePassword + '|' + g_staticIp + '|' + g_staticMask + '|' +
           g_staticGateway);
    Report("link_lost=" + std::to_string(g_linkLost.load()));
    Report("rss_growth_kib=" + std::to_string(peak - before));

    // Still answering its event loop after all the device did.
    QTimer::singleShot(0, &app, [] {
        Report("responsive");
        QApplication::quit();
    });
    app.exec();
    return 0;
}
