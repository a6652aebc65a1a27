// The channel with its real addresses, inside the network lab: the first address stays
// silent, the login falls back to the second. Needs root; nothing leaves the lab.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "iad_dialogues.h"
#include "lab_run.h"

TEST(ChannelLab, SilentFirstAddressFallsBackToTheSecondWithTheRealAddresses) {
    if (geteuid() != 0)
        GTEST_SKIP() << "the lab needs root";
    // 192.168.100.1 accepts and stays silent; 1.1.1.1 logs in.
    const LabRun run =
        RunInLab("silence\nconnection\n" + kLoginDialogue + kConfigModeDialogue, PROBE_PATH);
    const std::string& output = run.output;
    EXPECT_EQ(run.status, 0) << output;
    EXPECT_NE(output.find("result=Opened address=1.1.1.1"), std::string::npos) << output;
    EXPECT_EQ(output.find("message|"), std::string::npos) << output;

    const auto* logs = &run.connections;
    ASSERT_EQ(logs->size(), 2u) << run.error;
    EXPECT_EQ((*logs)[0].localAddress, "192.168.100.1");
    EXPECT_EQ((*logs)[0].received, "");
    EXPECT_EQ((*logs)[1].localAddress, "1.1.1.1");
    EXPECT_EQ((*logs)[1].received, kLoginBytes + kConfigModeBytes);
}
