// The agreement page with its real addresses, inside the network lab: the first press finds
// both addresses silent, the second logs in at the first address. Needs root; nothing leaves
// the lab.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "base/string_table.h"
#include "iad_dialogues.h"
#include "lab_run.h"
#include "needs_root.h"

TEST(AgreementLab, NoIadThenASecondPressOpensTheChannel) {
    NEEDS_ROOT("the lab");
    // First press: both addresses accept and stay silent; the second logs in.
    const LabRun run = RunInLab(
        "silence\nconnection\nsilence\nconnection\n" + kLoginDialogue + kConfigModeDialogue,
        PROBE_PATH);
    const std::string& output = run.output;
    EXPECT_EQ(run.status, 0) << output;
    const std::vector<std::string> expected = {
        "message=" + LoadResString(135).toStdString(),
        "press=1 result=-1 open=1 buttons=1 address=1.1.1.1",
        "press=2 result=0 open=0 buttons=0 address=192.168.100.1",
        "final=0 socket=1",
    };
    EXPECT_EQ(run.probe.reports, expected) << output;

    const auto* logs = &run.connections;
    ASSERT_EQ(logs->size(), 3u) << run.error;
    EXPECT_EQ((*logs)[0].localAddress, "192.168.100.1");
    EXPECT_EQ((*logs)[1].localAddress, "1.1.1.1");
    EXPECT_EQ((*logs)[2].localAddress, "192.168.100.1");
    EXPECT_EQ((*logs)[0].received, "");
    EXPECT_EQ((*logs)[1].received, "");
    EXPECT_EQ((*logs)[2].received,
              "root\r\npelko\r\nenable\r\nconfigure terminal\r\nundo alarm output all\r\n");
}
