// The batch in the lab: a bench of fake IADs that appear one after another, each a new fake
// IAD process with a MAC of its own on the cable, played by tests/cli/lab_batch.sh.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli_lab_fixture.h"
#include "iad_dialogues.h"
#include "tools/fake_iad/transcript.h"

namespace {

const std::string kLogin = kLoginDialogue + kConfigModeDialogue;
const std::string kOpened = kLoginBytes + kConfigModeBytes;
// The batch's look at the telnet port: accepted and closed again.
const char kProbed[] = "close\nconnection\n";
const char kResync[] = R"(
expect "\r\n"
send "\r\nIAD(config)#"
)";

// A DHCP configuration after which the device restarts by itself.
const std::string kDhcpThenRestart = kLogin + kResync + R"(
expect "ipaddress dhcp\r\n"
send "ipaddress dhcp\r\n[Y|N]:"
expect "y\r\n"
send "y\r\nNetwork status changed,please wait...system will be resarted\r\n"
)";
const std::string kDhcpBytes = kOpened + "\r\n\r\nipaddress dhcp\r\ny\r\n";

struct BatchRun {
    int status = -1;
    std::string work;
    std::string output;
    std::vector<QJsonObject> steps;
    std::vector<std::string> logLines;
};

BatchRun RunBatch(const std::string& csv, const std::vector<std::string>& scenarios) {
    BatchRun run;
    run.work = LabWorkDir();
    WriteFile(run.work + "/batch.csv", csv);
    for (size_t i = 0; i < scenarios.size(); ++i)
        WriteFile(run.work + "/device" + std::to_string(i + 1) + ".scn", scenarios[i]);
    return run;
}

void Play(BatchRun& run, size_t devices, const std::string& mode = "") {
    const std::string line = "XDG_RUNTIME_DIR=" + run.work + " XDG_CONFIG_HOME=" + run.work +
                             "/config " + NETNS_LAB + " --no-iad -- bash " + BATCH_SCRIPT + " " +
                             run.work + " " + CLI_PATH + " " + FAKE_IAD_PATH + " " +
                             std::to_string(devices) + " " + mode + " 2>&1";
    if (FILE* pipe = popen(line.c_str(), "r")) {
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
            run.output.append(buffer, n);
        pclose(pipe);
    }
    run.output += ReadFile(run.work + "/cli.err");
    const std::string out = ReadFile(run.work + "/cli.out");
    run.output += out;
    run.steps = JsonSteps(out);
    run.status = std::atoi(ReadFile(run.work + "/cli.status").c_str());
    std::istringstream log(ReadFile(run.work + "/log.csv"));
    for (std::string l; std::getline(log, l);)
        run.logLines.push_back(l);
}

std::vector<std::string> Received(const BatchRun& run, int device) {
    std::string error;
    std::vector<std::string> received;
    if (auto logs = fakeiad::ParseTranscriptFile(run.work + "/transcript" + std::to_string(device),
                                                 &error)) {
        for (const auto& c : *logs)
            received.push_back(c.received);
    }
    return received;
}

// "time,mac,..." without the time, which is the run's own.
std::string WithoutTime(const std::string& line) {
    return line.substr(line.find(',') + 1);
}

}  // namespace

// Three rows, three devices. The first restarts by itself and comes back with its MAC: it is
// not configured again. The second refuses the login. The third takes a static address.
TEST(CliBatchLab, ThreeDevicesOneAfterAnother) {
    if (geteuid() != 0)
        GTEST_SKIP() << "the lab needs root";
    BatchRun run = RunBatch(
        "mode,value1,value2,value3\n"
        "dhcp\n"
        "pppoe,alice@isp,pw-alice\n"
        "static,192.168.1.10,,192.168.1.1\n",
        {kProbed + kDhcpThenRestart + "restart 2s\nconnection\nclose\n",
         kProbed + kLoginDialogue.substr(0, kLoginDialogue.rfind("send")) +
             "send \"\\r\\ntoo many!\\r\\n\"\nrestart 30s\n",
         kProbed + kLogin + kResync + R"(
             expect "ipaddress static 192.168.1.10 255.255.255.0 192.168.1.1\r\n"
             send "ipaddress static 192.168.1.10 255.255.255.0 192.168.1.1\r\n[Y|N]:"
             expect "y\r\n"
             send "y\r\nNetwork status changed,please wait...\r\nIAD(config)#")" +
             kLeaveDialogue});
    WriteFile(run.work + "/waits2", "2");  // device 1 came back before device 2 is plugged in
    Play(run, 3);

    EXPECT_EQ(run.status, 4) << run.output;  // the first row that was not configured
    ASSERT_EQ(run.logLines.size(), 4u) << run.output;
    EXPECT_EQ(run.logLines[0], "time,mac,address,mode,user,result");
    EXPECT_EQ(WithoutTime(run.logLines[1]), "02:00:00:00:00:01,192.168.100.1,dhcp,,configured");
    EXPECT_EQ(WithoutTime(run.logLines[2]),
              "02:00:00:00:00:02,192.168.100.1,pppoe,alice@isp,refused-login");
    EXPECT_EQ(WithoutTime(run.logLines[3]), "02:00:00:00:00:03,192.168.100.1,static,,configured");

    EXPECT_EQ(Received(run, 1), (std::vector<std::string>{"", kDhcpBytes, ""})) << run.output;
    EXPECT_EQ(Received(run, 2), (std::vector<std::string>{"", kLoginBytes})) << run.output;
    EXPECT_EQ(Received(run, 3), (std::vector<std::string>{
                                    "", kOpened +
                                            "\r\n\r\nipaddress static 192.168.1.10 255.255.255.0 "
                                            "192.168.1.1\r\ny\r\n" +
                                            kLeavingBytes}))
        << run.output;
    auto again = StepsNamed(run.steps, "already-done");
    ASSERT_EQ(again.size(), 1u) << run.output;
    EXPECT_EQ(again[0]["mac"].toString(), "02:00:00:00:00:01");
    EXPECT_EQ(run.output.find("pw-alice"), std::string::npos) << run.output;
    // Each device's dialogue beside the log.
    for (int device = 1; device <= 3; ++device) {
        const std::string text = ReadFile(run.work + "/log-row" + std::to_string(device) +
                                          "-02-00-00-00-00-0" + std::to_string(device) + ".txt");
        EXPECT_NE(text.find("attempt 1: connecting to 192.168.100.1:23"), std::string::npos)
            << device << ": " << text;
    }
}

// Ctrl+C while the batch waits for the next device ends the run at once and cleanly: the
// device in the log, status 130, no second configuration.
TEST(CliBatchLab, InterruptWhileWaitingForTheNextDevice) {
    if (geteuid() != 0)
        GTEST_SKIP() << "the lab needs root";
    BatchRun run = RunBatch("mode\ndhcp\ndhcp\n", {kProbed + kDhcpThenRestart + "restart 30s\n"});
    Play(run, 2, "interrupt");

    EXPECT_EQ(run.status, 130) << run.output;
    ASSERT_EQ(run.logLines.size(), 2u) << run.output;
    EXPECT_EQ(WithoutTime(run.logLines[1]), "02:00:00:00:00:01,192.168.100.1,dhcp,,configured");
    EXPECT_EQ(StepsNamed(run.steps, "stopped").size(), 1u) << run.output;
    EXPECT_EQ(StepsNamed(run.steps, "found").size(), 1u) << run.output;
    EXPECT_EQ(Received(run, 1), (std::vector<std::string>{"", kDhcpBytes})) << run.output;
}
