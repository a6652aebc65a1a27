// tarnvex-mini-cli in the network lab against the fake IAD: every mode puts the wizard's bytes
// on the wire, refusals and a missing IAD give their statuses, bad input never connects, and
// a batch configures a bench of devices one after another. Needs root; nothing leaves the lab.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QRegularExpression>
#include <sstream>
#include <string>
#include <vector>

#include "cli_lab_fixture.h"
#include "iad_dialogues.h"
#include "named_rows.h"
#include "needs_root.h"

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
    std::vector<std::string> shown{};  // texts the output holds
    std::string loginPassword{};       // into login.txt when not empty
    bool passwordMayShow = false;      // a password as short as "y" is in every output
};

using named_rows::PrintTo;

class CliLab : public ::testing::TestWithParam<Device> {};

}  // namespace

TEST_P(CliLab, SendsTheWizardsBytesAndEndsWithItsStatus) {
    NEEDS_ROOT("the lab");
    const Device& d = GetParam();
    std::string arguments = "--accept-agreement --json " + d.arguments;
    const std::string work = LabWorkDir();
    if (!d.password.empty()) {
        WriteFile(work + "/pw.txt", d.password + "\n");
        arguments += " --password-file " + work + "/pw.txt";
    }
    if (!d.loginPassword.empty()) {
        WriteFile(work + "/login.txt", d.loginPassword + "\n");
        arguments += " --login-password-file=" + work + "/login.txt";
    }
    const CliLabRun run = RunCliInLab(d.scenario, arguments);
    EXPECT_EQ(run.status, d.status) << run.output;
    EXPECT_EQ(ResultStatus(run), d.status) << run.output;
    EXPECT_EQ(Received(run), d.received) << run.output;
    EXPECT_EQ(Messages(run), d.messages) << run.output;
    for (const std::string& text : d.shown)
        EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
    for (const std::string& secret : {d.password, d.loginPassword}) {
        if (!secret.empty() && !d.passwordMayShow) {
            EXPECT_EQ(run.output.find(secret), std::string::npos) << run.output;
        }
    }
    // Step texts are one line each: no raw line end in any of them.
    for (const QJsonObject& step : run.steps) {
        for (const QString& key : step.keys())
            EXPECT_FALSE(step[key].toString().contains(QRegularExpression("[\\r\\n\\x1b]")))
                << key.toStdString() << " of " << step["step"].toString().toStdString();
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
               {140},
               {"sent \"exit\", answered", "sent \"exit\" and an empty line, answered",
                "\"command\":\"exit\",\"empty_lines_after\":1"}},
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
               5,
               {134}},
        // The IAD's own login from the command line; its password from a file, never an
        // argument.
        Device{"OwnLogin",
               "--login-user=admin dhcp",
               "",
               R"(
                   send "\r\nLogin name:"
                   expect "admin\r\n"
                   send "password:"
                   expect "S3cret-login\r\n"
                   send "\r\nIAD>")" +
                   kConfigModeDialogue + kResync + R"(
                   expect "ipaddress dhcp\r\n"
                   send "ipaddress dhcp\r\n[Y|N]:")" +
                   kYes + kLeaveDialogue,
               "[admin\r\nS3cret-login\r\n" + kConfigModeBytes + "\r\n\r\nipaddress dhcp\r\ny\r\n" +
                   kLeavingBytes + "]",
               0,
               {140},
               {"logged in as admin"},
               "S3cret-login"},
        // The device echoes the PPPoE line: shown with the password masked where the line
        // carries it, and nowhere else, however short the password.
        Device{"PppoeOneLetterPassword",
               "-v pppoe --user u",
               "y",
               kLogin + kResync + R"(
                   expect "pppoe username u password y\r\n"
                   send "pppoe username u password y\r\nIAD(config)#"
                   expect "ipaddress pppoe\r\n"
                   send "ipaddress pppoe\r\n[Y|N]:")" +
                   kYes + kLeaveDialogue,
               "[" + kOpened +
                   "\r\n\r\npppoe username u password y\r\n\r\nipaddress pppoe\r\ny\r\n" +
                   kLeavingBytes + "]",
               0,
               {140},
               {"sent \"pppoe username u password ********\", answered 41 bytes",
                "< pppoe username u password ********", "< IAD(config)#",
                "< Network status changed,please wait..."},
               "",
               true},
        Device{"PppoeVerbose",
               "-v pppoe --user u",
               "Hunter2pw",
               kLogin + kResync + R"(
                   expect "pppoe username u password Hunter2pw\r\n"
                   send "pppoe username u password Hunter2pw\r\nIAD(config)#"
                   expect "ipaddress pppoe\r\n"
                   send "ipaddress pppoe\r\n[Y|N]:")" +
                   kYes + kLeaveDialogue,
               "[" + kOpened +
                   "\r\n\r\npppoe username u password Hunter2pw\r\n\r\nipaddress "
                   "pppoe\r\ny\r\n" +
                   kLeavingBytes + "]",
               0,
               {140},
               {"< pppoe username u password ********"}},
        // The PPPoE line not taken: the failure names the line with its password masked.
        Device{"PppoeLineNotTaken",
               "pppoe --user u",
               "Hunter2pw",
               kLogin + kResync + R"(
                   expect "pppoe username u password Hunter2pw\r\n"
                   send "% Unknown command\r\n"
                   close)",
               "[" + kOpened + "\r\n\r\npppoe username u password Hunter2pw\r\n]",
               1,
               {133},
               {"the IAD closed the connection before its reply to \"pppoe username u password "
                "********\" held the user name or the password",
                "\"end\":\"closed\""}},
        // Text from the device reaches the terminal escaped: a title and a clipboard write.
        Device{"DeviceTextEscaped",
               "dhcp",
               "",
               kLogin + kResync + R"(
                   expect "ipaddress dhcp\r\n"
                   send "ipaddress dhcp\r\n\x1b]52;c;aGk=\x07% Bad \x1b]0;T\x07\x9b\r\n"
                   close)",
               "[" + kOpened + "\r\n\r\nipaddress dhcp\r\n]",
               1,
               {133},
               {"ending \"\\x1b]52;c;aGk=\\x07% Bad \\x1b]0;T\\x07"}},
        // Asked for the name again after the password: the login is not the device's.
        Device{"LoginWrong",
               "dhcp",
               "",
               kLoginRefusedDialogue,
               "[" + kLoginBytes + "]",
               4,
               {154},
               {"The IAD refused the login as \\\"root\\\", the factory login (no login "
                "settings file was read at "}},
        // What real IADs send. Firmware writing C strings: CR LF NUL at every line end.
        Device{"CStringLineEnds",
               "dhcp",
               "",
               "lineend \"\\r\\n\\0\"\n" + kLogin + kResync + R"(
                   expect "ipaddress dhcp\r\n"
                   send "ipaddress dhcp\r\nContinue? [Y|N]:\0")" +
                   kYes + kLeaveDialogue,
               "[" + kOpened + "\r\n\r\nipaddress dhcp\r\ny\r\n" + kLeavingBytes + "]",
               0,
               {140}},
        // A Linux login after a banner whose "Last login:" line holds the prompt's word.
        Device{"LinuxLogin",
               "dhcp",
               "",
               R"(
                   prompts "\r\nIAD login: " "Password: "
                   send "\r\nIAD firmware 2.1.4\r\nLast login: Mon Jan  1 10:00:00 2024 on pts/0\r\n"
                   echo on
                   login "root" "pelko"
                   echo off)" +
                   kConfigModeDialogue + kResync + R"(
                   expect "ipaddress dhcp\r\n"
                   send "ipaddress dhcp\r\nContinue? [Y|N]:")" +
                   kYes + kLeaveDialogue,
               "[" + kOpened + "\r\n\r\nipaddress dhcp\r\ny\r\n" + kLeavingBytes + "]",
               0,
               {140}},
        // The name prompt again instead of the password's: refused at once, the password never
        // sent and no other address asked.
        Device{"NameRefusedAtOnce",
               "dhcp",
               "",
               R"(
                   refuse "\r\nUser not exist!\r\n"
                   login "root" "pelko")",
               "[root\r\n]",
               4,
               {154},
               {"192.168.100.1 asked for the user name again instead of the password",
                "\"reason\":\"name-refused\""}},
        // A line editor at 80 columns wraps the PPPoE line of a 50-byte account: the echo is
        // found across its mark at once, not after the whole wait.
        Device{"PppoeLineWrappedByTheLineEditor",
               "pppoe --user ppp.account.0123456789.long-names@broadband.isp.cn",
               "Pw-0123456789abcdefg",
               kLogin + R"(
                   wrap 80
                   echo on
                   expect 60s "\r\n"
                   send "IAD(config)#"
                   expect "\r\n"
                   send "IAD(config)#"
                   expect "password Pw-0123456789abcdefg\r\n"
                   send "IAD(config)#"
                   expect "\r\n"
                   send "IAD(config)#"
                   expect "ipaddress pppoe\r\n"
                   send "[Y|N]:"
                   expect "y\r\n"
                   send "Network status changed,please wait...system will be resarted")",
               "[" + kOpened +
                   "\r\n\r\npppoe username ppp.account.0123456789.long-names@broadband.isp.cn "
                   "password Pw-0123456789abcdefg\r\n\r\nipaddress pppoe\r\ny\r\n]",
               0,
               {140},
               {"\"command\":\"pppoe username ppp.account.0123456789.long-names@broadband.isp.cn "
                "password ********\",\"empty_lines_after\":0,\"end\":\"found\""}},
        Device{"NoIad", "dhcp", "", "", "", 3, {135}}),
    RowName);

// Every kind of bad input is refused with the page's message and status 2 before anything
// connects; one lab run holds them all, and the IAD records no connection. A refusal names
// what was wrong, never a password, and shows outside text escaped.
TEST(CliLabInput, BadInputNeverConnects) {
    NEEDS_ROOT("the lab");
    const std::string work = LabWorkDir();
    WriteFile(work + "/empty.txt", "\n");
    WriteFile(work + "/long.txt", std::string(32, 'p') + "\n");
    WriteFile(work + "/ok.txt", "secret\n");
    WriteFile(work + "/bad.csv", "mode,a,b,c\ndhcp\nstatic,10.0.0.1,255.0.255.0,10.0.0.2\n");
    // Every problem of a file at once, in line order; a row read wrongly is never printed.
    WriteFile(work + "/many.csv",
              "mode\nDHCP,x\nstatic,10.0.0.1,255.0.255.0,10.0.0.2\n# a comment\n"
              "pppoe;alice;Hunter2pw\npppoe,bob,\"Hunter2pw\n");
    WriteFile(work + "/headless.csv", "pppoe,alice,Hunter2pw\n");
    struct Case {
        std::string arguments;
        std::vector<int> messages;  // of the refusals, in order; none: a usage error
        std::vector<int> lines{};   // of a batch file's refusals
        std::string shown{};        // a text the output holds
    };
    const std::string ok = " --password-file " + work + "/ok.txt";
    const std::string escape = "\"$(printf '10.0.0.1\\033]0;T\\007')\"";
    const std::vector<Case> cases{
        {"pppoe --user ''" + ok, {120}},
        {"pppoe --user " + std::string(66, 'u') + ok, {122}},
        {"pppoe --user u --password-file " + work + "/empty.txt", {121}},
        {"pppoe --user u --password-file " + work + "/long.txt", {123}},
        {"pppoe --user '用户😀'" + ok, {152}},
        {"static '' 255.0.0.0 10.0.0.1", {124}},
        {"static 10.0.0.1 255.0.255.0 10.0.0.2", {125}},
        {"static 10.0.0.1 255.0.0.0 ''", {126}},
        {"static 230.1.1.1 '' 192.168.1.1", {127}},
        {"static 192.168.1.0 255.255.255.0 192.168.1.1", {128}},
        {"static 127.0.0.1 255.0.0.0 127.0.0.2", {149}},
        {"static 10.0.0.1 0.255.0.0 10.0.0.2", {150}},
        {"static 192.168.1.10 255.255.255.0 192.168.2.1", {151}},
        {"static " + escape + " 255.0.0.0 10.0.0.2", {124}, {}, "10.0.0.1\\x1b]0;T\\x07"},
        {"--batch " + work + "/bad.csv", {125}, {3}},
        {"--batch " + work + "/many.csv", {0, 125, 0, 0}, {2, 3, 5, 6}},
        {"--batch " + work + "/headless.csv", {0}, {1}, "has no header row"},
        {"dhcp --password secret", {}},
        {"dhcp --login-password=secret", {}},
        {escape, {}, {}, "unknown command 10.0.0.1\\x1b]0;T\\x07"},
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
        EXPECT_EQ(blocks[i].find("secret"), std::string::npos) << blocks[i];
        EXPECT_EQ(blocks[i].find("Hunter2pw"), std::string::npos) << blocks[i];
        EXPECT_EQ(blocks[i].find('\x1b'), std::string::npos) << blocks[i];
        if (!cases[i].shown.empty()) {
            EXPECT_NE(blocks[i].find(cases[i].shown), std::string::npos) << blocks[i];
        }
        const auto refused = StepsNamed(JsonSteps(blocks[i]), "refused");
        std::vector<int> messages;
        std::vector<int> lines;
        for (const QJsonObject& r : refused) {
            messages.push_back(r["message"].toInt());
            if (r.contains("line"))
                lines.push_back(r["line"].toInt());
            EXPECT_FALSE(r["english"].toString().isEmpty());
            if (r["message"].toInt() != 0) {
                EXPECT_FALSE(r["text"].toString().isEmpty());
            }
        }
        EXPECT_EQ(messages, cases[i].messages) << blocks[i];  // a usage error: stderr only
        EXPECT_EQ(lines, cases[i].lines) << blocks[i];
    }
    EXPECT_NE(blocks.back().find("status=2\n"), std::string::npos);
    EXPECT_EQ(StepsNamed(JsonSteps(blocks.back()), "agreement").size(), 1u) << blocks.back();
    EXPECT_TRUE(run.connections.empty()) << Received(run);
}

namespace {

// The lab run of a shell script (run by sh in the pc namespace, as `sh SCRIPT CLI`).
CliLabRun RunScript(const std::string& scenario, const std::string& script) {
    const std::string path = LabWorkDir() + "/run.sh";
    WriteFile(path, script);
    return RunInLabNamespace(scenario, "sh " + path + " " + CLI_PATH);
}

const std::string kDhcp = kLogin + kResync + R"(
    expect "ipaddress dhcp\r\n"
    send "ipaddress dhcp\r\n[Y|N]:")" +
                          kYes + kLeaveDialogue;
const std::string kDhcpBytes = kOpened + "\r\n\r\nipaddress dhcp\r\ny\r\n" + kLeavingBytes;

}  // namespace

// With its standard descriptors closed, the command line's progress must not become bytes
// on the device's command line (the socket would take descriptor 2) nor lines in its lock
// file (which would take 1): the device gets exactly the usual bytes.
TEST(CliLabStart, ClosedStandardDescriptorsChangeNothingOnTheWire) {
    NEEDS_ROOT("the lab");
    for (const char* closed : {"<&- >&- 2>&-", ">&- 2>&-"}) {
        SCOPED_TRACE(closed);
        const CliLabRun run = RunScript(
            kDhcp, std::string("\"$1\" --accept-agreement dhcp ") + closed + "\necho status=$?\n");
        EXPECT_NE(run.output.find("status=0"), std::string::npos) << run.output;
        EXPECT_EQ(Received(run), "[" + kDhcpBytes + "]") << run.output;
    }
}

// An interrupt during the apply lets the sequence finish: the device is never left at its
// "[Y|N]:" prompt by one Ctrl+C. A second one ends at once and says what that leaves.
TEST(CliLabStart, InterruptDuringTheApply) {
    NEEDS_ROOT("the lab");
    const std::string slow = kLogin + kResync + R"(
        expect "ipaddress dhcp\r\n"
        sleep 2s
        send "ipaddress dhcp\r\n[Y|N]:")" +
                             kYes + kLeaveDialogue;
    struct Case {
        const char* sent;  // signals
        const char* status;
        std::string received;
        const char* said;
    };
    for (const Case& c : {Case{"INT", "status=0", kDhcpBytes, "it is finished first"},
                          Case{"HUP", "status=0", kDhcpBytes, "it is finished first"},
                          Case{"INT INT", "status=130", kOpened + "\r\n\r\nipaddress dhcp\r\n",
                               "the device may be half-configured"}}) {
        SCOPED_TRACE(c.sent);
        const CliLabRun run = RunScript(slow, std::string(R"(
"$1" --accept-agreement --json dhcp > /tmp/tvlab-int.$$ 2>&1 &
pid=$!
for i in $(seq 200); do grep -q '"step":"resync"' /tmp/tvlab-int.$$ && break; sleep 0.05; done
sleep 0.5
for s in )") + c.sent + R"(; do kill -$s $pid; sleep 0.3; done
wait $pid
echo status=$?
cat /tmp/tvlab-int.$$; rm -f /tmp/tvlab-int.$$
)");
        EXPECT_NE(run.output.find(c.status), std::string::npos) << run.output;
        EXPECT_EQ(Received(run), "[" + c.received + "]") << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
    }
}

// The IAD stops answering pings while the reply to "y" is awaited: the run fails with the
// wizard's message, and says that the link was lost; -v shows the link monitor's log.
TEST(CliLabStart, LinkLostIsSaidAsSuch) {
    NEEDS_ROOT("the lab");
    const std::string quietAfterYes = kLogin + kResync + R"(
        expect "ipaddress dhcp\r\n"
        send "ipaddress dhcp\r\n[Y|N]:"
        expect "y\r\n"
        silence)";
    const CliLabRun run = RunScript(quietAfterYes, R"(
ip netns exec "$LAB_IAD_NS" sysctl -qw net.ipv4.icmp_echo_ignore_all=1
"$1" --accept-agreement --json -v dhcp
)");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(Received(run), "[" + kOpened + "\r\n\r\nipaddress dhcp\r\ny\r\n]") << run.output;
    EXPECT_EQ(Messages(run), std::vector<int>{133}) << run.output;
    const auto notTaken = StepsNamed(run.steps, "not-taken");
    ASSERT_EQ(notTaken.size(), 1u) << run.output;
    EXPECT_EQ(notTaken[0]["end"].toString(), "link-lost");
    EXPECT_EQ(notTaken[0]["command"].toString(), "y");
    EXPECT_NE(run.output.find("the link to the IAD was lost (it stopped answering the link "
                              "monitor's pings) before its reply to \"y\" held \"Network status "
                              "changed,please wait...\""),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("\ntarnvex-mini-cli: Request timed out.\n"), std::string::npos)
        << run.output;
}

// Configuration mode not reached: the wizard's system error box as text, with its English
// line; meanwhile the 10 s wait says every 5 s that it still waits.
TEST(CliLabStart, ConfigurationModeNotReached) {
    NEEDS_ROOT("the lab");
    const CliLabRun run = RunCliInLab(kLoginDialogue + "expect \"enable\\r\\n\"\nsilence 12s\n",
                                      "--accept-agreement --json dhcp");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(Received(run), "[" + kLoginBytes + "enable\r\n]") << run.output;
    const auto messages = StepsNamed(run.steps, "message");
    ASSERT_EQ(messages.size(), 1u) << run.output;
    EXPECT_EQ(messages[0]["text"].toString(), "System error,please try again!");
    EXPECT_EQ(messages[0]["caption"].toString(), "Error");
    EXPECT_TRUE(messages[0]["english"].toString().contains("configuration mode")) << run.output;
    const auto waiting = StepsNamed(run.steps, "still-waiting");
    ASSERT_FALSE(waiting.empty()) << run.output;
    EXPECT_EQ(waiting[0]["seconds"].toInt(), 5);
    EXPECT_EQ(waiting[0]["address"].toString(), "192.168.100.1");
    EXPECT_NE(run.output.find("still waiting for 192.168.100.1 (5 s)"), std::string::npos);
}

// -q: the result alone; a 16 MiB reply without a line end: its last bytes only, escaped.
TEST(CliLabStart, QuietAndALongReply) {
    NEEDS_ROOT("the lab");
    std::string block(1024, 'x');
    std::string last = block;
    last.replace(960, 6, "\\x1b]0;\\x07");
    const std::string flood = kLogin + kResync + R"(
        expect "ipaddress dhcp\r\n"
        send "ipaddress dhcp\r\n"
        repeat 16383 ")" + block +
                              "\"\nsend \"" + last + "\"\nclose\n";
    const CliLabRun quiet = RunScript(flood, "\"$1\" -q --accept-agreement dhcp 2>&1\n");
    EXPECT_EQ(quiet.output,
              "tarnvex-mini-cli: said-no: The connection to the IAD failed; please try again.\n");

    const CliLabRun run = RunCliInLab(flood, "--accept-agreement --json dhcp");
    EXPECT_EQ(run.status, 1) << run.output.substr(0, 2000);
    EXPECT_LT(run.output.size(), 16384u) << run.output.substr(0, 2000);
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        if (line[0] != '{') {
            EXPECT_LE(line.size(), 200u) << line.substr(0, 300);
        }
    }
    const auto commands = StepsNamed(run.steps, "command");
    ASSERT_EQ(commands.size(), 1u) << run.output;
    EXPECT_EQ(commands[0]["reply_bytes"].toInteger(), 16 << 20);
    EXPECT_LE(commands[0]["reply_end"].toString().size(), 100) << run.output;
    EXPECT_TRUE(commands[0]["reply_end"].toString().contains("\\x1b]0;\\x07")) << run.output;
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
}
