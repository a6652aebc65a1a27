// tarnvex-mini-cli in the network lab against the fake IAD: every mode puts the wizard's bytes
// on the wire, refusals and a missing IAD give their statuses, bad input never connects, and
// a batch configures a bench of devices one after another. Needs root; nothing leaves the lab.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli_lab_fixture.h"
#include "iad_dialogues.h"

namespace {

const std::string kLogin = kLoginDialogue + kConfigModeDialogue;
const std::string& kResync = kResyncDialogue;
const std::string& kYes = kYesTakenDialogue;
const std::string kOpened = kLoginBytes + kConfigModeBytes;

std::string Received(const CliLabRun& run) {
    std::string all;
    for (const auto& c : run.connections)
        all += "[" + c.received + "]";
    return all;
}

int ResultStatus(const CliLabRun& run) {
    auto results = StepsNamed(run.steps, "result");
    return results.size() == 1 ? results[0]["status"].toInt(-1) : -1;
}

std::vector<int> Messages(const CliLabRun& run) {
    std::vector<int> ids;
    for (const QJsonObject& m : StepsNamed(run.steps, "message"))
        ids.push_back(m["message"].toInt());
    return ids;
}

struct Device {
    const char* name;
    std::string arguments;  // after --accept-agreement --json
    std::string password;   // into pw.txt when not empty
    std::string scenario;   // empty: no IAD
    std::string received;   // [connection]... as the wizard sends it for the same input
    int status;
    std::vector<int> messages;
};

void PrintTo(const Device& d, std::ostream* os) {
    *os << d.name;
}

class CliLab : public ::testing::TestWithParam<Device> {};

}  // namespace

TEST_P(CliLab, SendsTheWizardsBytesAndEndsWithItsStatus) {
    if (geteuid() != 0)
        GTEST_SKIP() << "the lab needs root";
    const Device& d = GetParam();
    std::string arguments = "--accept-agreement --json " + d.arguments;
    if (!d.password.empty()) {
        const std::string file = LabWorkDir() + "/pw.txt";
        WriteFile(file, d.password + "\n");
        arguments += " --password-file " + file;
    }
    const CliLabRun run = RunCliInLab(d.scenario, arguments);
    EXPECT_EQ(run.status, d.status) << run.output;
    EXPECT_EQ(ResultStatus(run), d.status) << run.output;
    EXPECT_EQ(Received(run), d.received) << run.output;
    EXPECT_EQ(Messages(run), d.messages) << run.output;
    if (!d.password.empty()) {
        EXPECT_EQ(run.output.find(d.password), std::string::npos) << run.output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, CliLab,
    ::testing::Values(
        Device{"Dhcp",
               "dhcp",
               "",
               kLogin + kResync + R"(
                   expect "ipaddress dhcp\r\n"
                   send "ipaddress dhcp\r\nContinue? [Y|N]:")" +
                   kYes + kLeaveDialogue,
               "[" + kOpened + "\r\n\r\nipaddress dhcp\r\ny\r\n" + kLeavingBytes + "]",
               0,
               {140}},
        // A Chinese user name goes out in the device's code page, as the page stores it.
        Device{"PppoeInTheCodePage",
               "pppoe --user '用户@isp'",
               "secret",
               kLogin + kResync + R"(
                   expect "pppoe username \xd3\xc3\xbb\xa7@isp password secret\r\n"
                   send "pppoe username \xd3\xc3\xbb\xa7@isp password secret\r\nIAD(config)#"
                   expect "ipaddress pppoe\r\n"
                   send "ipaddress pppoe\r\n[Y|N]:")" +
                   kYes + kLeaveDialogue,
               "[" + kOpened +
                   "\r\n\r\npppoe username \xd3\xc3\xbb\xa7@isp password secret\r\n\r\nipaddress "
                   "pppoe\r\ny\r\n" +
                   kLeavingBytes + "]",
               0,
               {140}},
        Device{"Static",
               "static 192.168.1.10 255.255.255.0 192.168.1.1",
               "",
               kLogin + kResync + R"(
                   expect "ipaddress static 192.168.1.10 255.255.255.0 192.168.1.1\r\n"
                   send "ipaddress static 192.168.1.10 255.255.255.0 192.168.1.1\r\n[Y|N]:")" +
                   kYes + kLeaveDialogue,
               "[" + kOpened +
                   "\r\n\r\nipaddress static 192.168.1.10 255.255.255.0 192.168.1.1\r\ny\r\n" +
                   kLeavingBytes + "]",
               0,
               {140}},
        // The blank mask takes the class default, as the page proposes it.
        Device{"StaticBlankMask",
               "static 172.16.0.5 '' 172.16.0.1",
               "",
               kLogin + kResync + R"(
                   expect "ipaddress static 172.16.0.5 255.255.0.0 172.16.0.1\r\n"
                   send "ipaddress static 172.16.0.5 255.255.0.0 172.16.0.1\r\n[Y|N]:")" +
                   kYes + kLeaveDialogue,
               "[" + kOpened +
                   "\r\n\r\nipaddress static 172.16.0.5 255.255.0.0 172.16.0.1\r\ny\r\n" +
                   kLeavingBytes + "]",
               0,
               {140}},
        Device{"DeviceSaysNo",
               "dhcp",
               "",
               kLogin + kResync + R"(
                   expect "ipaddress dhcp\r\n"
                   send "ipaddress dhcp\r\n% Unknown command\r\n"
                   close)",
               "[" + kOpened + "\r\n\r\nipaddress dhcp\r\n]",
               1,
               {133}},
        Device{"LoginBusy",
               "dhcp",
               "",
               kLoginDialogue.substr(0, kLoginDialogue.rfind("send")) +
                   "send \"\\r\\nlogined!\\r\\n\"\n",
               "[" + kLoginBytes + "]",
               4,
               {134}},
        // Asked for the name again after the password: the login is not the device's.
        Device{"LoginWrong",
               "dhcp",
               "",
               kLoginDialogue.substr(0, kLoginDialogue.rfind("send")) +
                   "send \"\\r\\nLogin name:\"\nsilence 1s\n",
               "[" + kLoginBytes + "]",
               4,
               {154}},
        Device{"NoIad", "dhcp", "", "", "", 3, {135}}),
    [](const auto& info) { return info.param.name; });

// Every kind of bad input is refused with the page's message and status 2 before anything
// connects; one lab run holds them all, and the IAD records no connection.
TEST(CliLabInput, BadInputNeverConnects) {
    if (geteuid() != 0)
        GTEST_SKIP() << "the lab needs root";
    const std::string work = LabWorkDir();
    WriteFile(work + "/empty.txt", "\n");
    WriteFile(work + "/long.txt", std::string(32, 'p') + "\n");
    WriteFile(work + "/ok.txt", "secret\n");
    WriteFile(work + "/bad.csv", "mode,a,b,c\ndhcp\nstatic,10.0.0.1,255.0.255.0,10.0.0.2\n");
    struct Case {
        std::string arguments;
        int message;  // 0: a refusal of the command line itself
    };
    const std::string ok = " --password-file " + work + "/ok.txt";
    const std::vector<Case> cases{
        {"pppoe --user ''" + ok, 120},
        {"pppoe --user " + std::string(66, 'u') + ok, 122},
        {"pppoe --user u --password-file " + work + "/empty.txt", 121},
        {"pppoe --user u --password-file " + work + "/long.txt", 123},
        {"pppoe --user '用户😀'" + ok, 152},
        {"static '' 255.0.0.0 10.0.0.1", 124},
        {"static 10.0.0.1 255.0.255.0 10.0.0.2", 125},
        {"static 10.0.0.1 255.0.0.0 ''", 126},
        {"static 230.1.1.1 '' 192.168.1.1", 127},
        {"static 192.168.1.0 255.255.255.0 192.168.1.1", 128},
        {"static 127.0.0.1 255.0.0.0 127.0.0.2", 149},
        {"static 10.0.0.1 0.255.0.0 10.0.0.2", 150},
        {"static 192.168.1.10 255.255.255.0 192.168.2.1", 151},
        {"--batch " + work + "/bad.csv", 125},
        {"dhcp --password secret", 0},
    };
    std::string script;
    for (const Case& c : cases)
        script += std::string(CLI_PATH) + " --accept-agreement --json " + c.arguments +
                  "; echo \"status=$?\"\n";
    script += std::string(CLI_PATH) + " --json dhcp; echo \"status=$?\"\n";  // not accepted
    WriteFile(work + "/cases.sh", script);
    const CliLabRun run = RunInLabNamespace("silence 1s\n", "sh " + work + "/cases.sh");

    std::vector<std::string> blocks;  // the output of each case
    std::string block;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        block += line + "\n";
        if (line.rfind("status=", 0) == 0) {
            blocks.push_back(block);
            block.clear();
        }
    }
    ASSERT_EQ(blocks.size(), cases.size() + 1) << run.output;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].arguments);
        EXPECT_NE(blocks[i].find("status=2\n"), std::string::npos) << blocks[i];
        auto refused = StepsNamed(JsonSteps(blocks[i]), "refused");
        if (cases[i].message == 0)
            continue;  // a usage error, on stderr only
        ASSERT_EQ(refused.size(), 1u) << blocks[i];
        EXPECT_EQ(refused[0]["message"].toInt(), cases[i].message) << blocks[i];
        EXPECT_FALSE(refused[0]["text"].toString().isEmpty());
        EXPECT_FALSE(refused[0]["english"].toString().isEmpty());
        EXPECT_EQ(blocks[i].find("secret"), std::string::npos) << blocks[i];
    }
    EXPECT_NE(blocks.back().find("status=2\n"), std::string::npos);
    EXPECT_EQ(StepsNamed(JsonSteps(blocks.back()), "agreement").size(), 1u) << blocks.back();
    EXPECT_TRUE(run.connections.empty()) << Received(run);
}
