// The command line against real telnet daemons in the lab (GNU inetutils' and busybox's, as
// tools/install-deps.sh unpacks them), with the fake IAD as the daemon's login program: the
// device's command line reads exactly the wizard's lines, and the wire carries exactly the
// bytes a device that never negotiates gets, plus the telnet answers. Needs root.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <string>

#include "iad_dialogues.h"
#include "lab_run.h"
#include "named_rows.h"
#include "needs_root.h"
#include "tools/pcap_stream.h"

namespace {

// What the wizard sends for DHCP to a device that never negotiates.
const std::string kDhcpRunBytes =
    kLoginBytes + kConfigModeBytes + "\r\n" + "\r\nipaddress dhcp\r\ny\r\n" + kLeavingBytes;

std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

struct Daemon {
    const char* name;
    std::string answers;  // every telnet command the client sent, in order
};

using named_rows::PrintTo;

class TelnetdLab : public ::testing::TestWithParam<Daemon> {};

}  // namespace

TEST_P(TelnetdLab, TheCommandLineReadsTheWizardsLinesAndTheWireHoldsOnlyTheAnswersMore) {
    NEEDS_ROOT("the lab");
    QTemporaryDir dir;
    LabSetup setup;
    setup.scenarioFile = std::string(SCENARIO_DIR) + "/dhcp-behind-telnetd.scn";
    // The same lines as the command line behind a daemon reads them, each line end a bare CR,
    // as the scenario says.
    std::string error;
    const auto scenario = fakeiad::LoadScenario(setup.scenarioFile, &error);
    ASSERT_TRUE(scenario) << error;
    setup.telnetd = GetParam().name;
    setup.capture = dir.path().toStdString() + "/wire.pcap";
    setup.environment = "XDG_CONFIG_HOME=" + dir.path().toStdString();
    setup.seconds = 60;
    const LabRun run = RunInLab(setup, std::string(CLI_PATH) + " --accept-agreement dhcp");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 0) << run.errors;
    ASSERT_EQ(run.connections.size(), 1u) << run.error << run.errors;
    EXPECT_EQ(run.connections[0].received, scenario->expected[0].bytes);

    const auto wire = pcap::SentBy(setup.capture, "192.168.100.2", 23, &error);
    ASSERT_TRUE(wire) << error;
    std::string data, answers;
    for (size_t i = 0; i < wire->size(); ++i) {
        if (static_cast<unsigned char>((*wire)[i]) == 0xFF && i + 2 < wire->size()) {
            answers += wire->substr(i, 3);
            i += 2;
        } else {
            data += (*wire)[i];
        }
    }
    EXPECT_EQ(data, kDhcpRunBytes);
    EXPECT_EQ(answers, GetParam().answers);
}

INSTANTIATE_TEST_SUITE_P(
    Daemons, TelnetdLab,
    ::testing::Values(
        // Three rounds: the login program starts only once the first is answered.
        Daemon{"inetutils",
               Bytes({255, 254, 37,  255, 254, 38,  255, 252, 24,  255, 252,
                      32,  255, 252, 35,  255, 252, 39,  255, 252, 36,  // before the login
                      255, 253, 3,   255, 252, 1,   255, 252, 34,  255, 252,
                      31,  255, 254, 5,   255, 252, 33,              // its terminal
                      255, 253, 1,   255, 252, 6,   255, 252, 0})},  // echo, binary
        Daemon{"busybox", Bytes({255, 252, 1, 255, 252, 31, 255, 253, 1, 255, 253, 3})}),
    RowName);
