// tarnvex-mini-cli as a tool among tools, in the lab: the result alone on standard output
// (redirected to files and through a pipe), the JSON objects alone with --json; a computer
// without an address on the IAD's network told so; a user without the ICMP permission told by
// the command line itself, in its own name; a held interrupt that says how long it may take.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QRegularExpression>
#include <string>
#include <vector>

#include "cli_lab_fixture.h"
#include "iad_dialogues.h"
#include "needs_root.h"
#include "program_for_user.h"

namespace {

const std::string kDhcp = kLoginDialogue + kConfigModeDialogue + kResyncDialogue + R"(
    expect "ipaddress dhcp\r\n"
    send "ipaddress dhcp\r\n[Y|N]:")" +
                          kYesTakenDialogue + kLeaveDialogue;
const std::string kDhcpBytes =
    kLoginBytes + kConfigModeBytes + "\r\n\r\nipaddress dhcp\r\ny\r\n" + kLeavingBytes;
const std::string kConfigured = "tarnvex-mini-cli: configured: The IAD is set up.\n";
const std::string kOwnName = "tarnvex-mini-cli: ";

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

// The lab run of `script` (sh, as `sh SCRIPT CLI WORK`); what the command line wrote is in
// WORK's files.
CliLabRun RunScript(const std::string& scenario, const std::string& script, const std::string& work,
                    const std::string& cli = CLI_PATH) {
    WriteFile(work + "/run.sh", script);
    return RunInLabNamespace(scenario, "sh " + work + "/run.sh " + cli + " " + work);
}

bool HasPingLine(const std::string& text) {
    for (const char* ping : {"Pinging ", "Reply from ", "Request timed out."}) {
        if (text.find(ping) != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace

// The result goes where a script reads it, alone; the steps, the monitor's lines and the
// warnings go to stderr, the ping log only with -v; with --json standard output holds nothing
// but the objects.
TEST(CliToolLab, TheResultIsStandardOutputsAlone) {
    NEEDS_ROOT("the lab");
    const std::string work = LabWorkDir();
    const CliLabRun run = RunScript(kDhcp + "connection\n" + kDhcp + "connection\n" + kDhcp +
                                        "connection\n" + kDhcp + "connection\n" + kDhcp,
                                    R"(
run() { name=$1; shift; "$cli" --accept-agreement "$@" dhcp >"$work/$name.out" 2>"$work/$name.err"
        echo "$name=$?"; }
cli=$1 work=$2
run plain
run quiet -q
run verbose -v
run json --json -v
"$cli" --accept-agreement -q dhcp 2>/dev/null | cat >"$work/piped.out"
)",
                                    work);
    for (const char* name : {"plain", "quiet", "verbose", "json"})
        EXPECT_NE(run.output.find(std::string(name) + "=0\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.connections.size(), 5u) << run.output;
    for (const auto& connection : run.connections)
        EXPECT_EQ(connection.received, kDhcpBytes);

    for (const char* name : {"plain", "quiet", "verbose", "piped"})
        EXPECT_EQ(ReadFile(work + "/" + name + ".out"), kConfigured) << name;
    EXPECT_EQ(ReadFile(work + "/quiet.err"), "");
    const std::string plain = ReadFile(work + "/plain.err");
    EXPECT_NE(plain.find("tarnvex-mini-cli: connecting to 192.168.100.1:23\n"), std::string::npos)
        << plain;
    EXPECT_FALSE(HasPingLine(plain)) << plain;
    // -v: the monitor's log on stderr, each line after the program's name, byte for byte.
    const std::string verbose = ReadFile(work + "/verbose.err");
    EXPECT_NE(verbose.find("\ntarnvex-mini-cli: Pinging "), std::string::npos) << verbose;
    EXPECT_NE(verbose.find(" [192.168.100.1]: with 32 bytes of data:\n"), std::string::npos)
        << verbose;
    EXPECT_NE(verbose.find("\ntarnvex-mini-cli: Reply from 192.168.100.1: bytes=32 time="),
              std::string::npos)
        << verbose;
    for (const char* name : {"plain.err", "verbose.err", "json.err"}) {
        for (const std::string& line : LinesOf(ReadFile(work + "/" + name)))
            EXPECT_EQ(line.rfind(kOwnName, 0), 0u) << name << ": " << line;
    }

    // --json: one object per line and nothing else, the result's among them; the lines for
    // people, the result's and the ping log's, on stderr.
    const std::string json = ReadFile(work + "/json.out");
    int results = 0;
    for (const std::string& line : LinesOf(json)) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        ASSERT_TRUE(doc.isObject()) << error.errorString().toStdString() << ": " << line;
        if (doc.object()["step"].toString() == "result") {
            ++results;
            EXPECT_EQ(doc.object()["status"].toInt(-1), 0);
        }
    }
    EXPECT_EQ(results, 1) << json;
    EXPECT_FALSE(HasPingLine(json)) << json;
    const std::string jsonErr = ReadFile(work + "/json.err");
    EXPECT_NE(jsonErr.find(kConfigured), std::string::npos) << jsonErr;
    EXPECT_TRUE(HasPingLine(jsonErr)) << jsonErr;
}

// A computer with no address on 192.168.100.0/24 and no route there is told so before the
// first attempt; both attempts are still made, and the run ends as no IAD found, with the
// same advice in place of the cable.
TEST(CliToolLab, OffTheIadsNetworkTheRunSaysWhatToMend) {
    NEEDS_ROOT("the lab");
    const std::string work = LabWorkDir();
    const CliLabRun run = RunScript("", R"(
ip addr flush dev lab0
"$1" --accept-agreement --json dhcp >"$2/json.out" 2>"$2/json.err"; echo "json=$?"
"$1" --accept-agreement dhcp >"$2/plain.out" 2>"$2/plain.err"; echo "plain=$?"
)",
                                    work);
    EXPECT_NE(run.output.find("json=3\nplain=3\n"), std::string::npos) << run.output;
    const std::string advice =
        "this computer has no address on 192.168.100.0/24, the IAD's network: give the port "
        "cabled to the IAD an address such as 192.168.100.2/24";
    const std::vector<QJsonObject> steps = JsonSteps(ReadFile(work + "/json.out"));
    std::vector<std::string> order;
    for (const QJsonObject& step : steps) {
        const std::string name = step["step"].toString().toStdString();
        if (name == "no-address" || name == "connecting" || name == "message")
            order.push_back(name == "connecting"
                                ? name + " " + step["address"].toString().toStdString()
                                : name);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"no-address", "connecting 192.168.100.1",
                                               "connecting 1.1.1.1", "message"}));
    const auto noAddress = StepsNamed(steps, "no-address");
    ASSERT_EQ(noAddress.size(), 1u);
    EXPECT_EQ(noAddress[0]["address"].toString(), "192.168.100.1");
    const auto messages = StepsNamed(steps, "message");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["message"].toInt(), 135);
    EXPECT_EQ(messages[0]["english"].toString().toStdString(), "No IAD found: " + advice + ".");
    EXPECT_EQ(ReadFile(work + "/plain.out"),
              "tarnvex-mini-cli: no-iad: No IAD found: " + advice + ".\n");
    const std::string err = ReadFile(work + "/plain.err");
    EXPECT_EQ(err.rfind(kOwnName + advice + "\n", 0), 0u) << err;
    for (const char* name : {"json.out", "plain.out", "plain.err"})
        EXPECT_EQ(ReadFile(work + "/" + name).find("check the cable"), std::string::npos) << name;
}

// A user whose group is outside the ping range: every line names the command line, never the
// wizard, the core's lines included (the login settings' warnings, the single-instance
// marker), and the advice leads to the command line's own manual page.
TEST(CliToolLab, WithoutTheIcmpPermissionItSpeaksAsItself) {
    NEEDS_ROOT("the lab");
    const ProgramForUser cli(CLI_PATH);
    ASSERT_EQ(cli.Error(), "");
    const std::string work = LabWorkDir();
    const std::string folder = cli.Folder();
    // A new network namespace keeps the range closed ("1 0"), as Debian does; the user has a
    // settings file with a section it does not know, and no folder for the marker.
    const CliLabRun run = RunScript(kDhcp, R"(
sysctl -qw net.ipv4.ping_group_range="1 0"
f=)" + folder + R"(
mkdir -p "$f/config/tarnvex-mini" && printf '[colours]\n' >"$f/config/tarnvex-mini/tarnvex-mini.conf"
chown -R 65534:65534 "$f/config"
setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/nonexistent \
    XDG_RUNTIME_DIR=/nonexistent XDG_CACHE_HOME=/nonexistent XDG_CONFIG_HOME="$f/config" \
    "$1" --accept-agreement dhcp >"$2/out" 2>"$2/err"
echo "status=$?"
)",
                                    work, cli.Path());
    EXPECT_NE(run.output.find("status=1\n"), std::string::npos) << run.output;
    EXPECT_TRUE(run.connections.empty()) << "nothing is sent without the link monitor";
    EXPECT_EQ(ReadFile(work + "/out"), "");
    const std::string err = ReadFile(work + "/err");
    const std::vector<std::string> lines = LinesOf(err);
    ASSERT_GE(lines.size(), 3u) << err;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("tarnvex-mini:", 0), std::string::npos) << line;
        EXPECT_EQ(line.rfind(kOwnName, 0), 0u) << line;
    }
    for (const char* said :
         {"unknown section [colours] is ignored", "no single-instance marker could be made",
          "the link monitor cannot open an ICMP socket (socket error: 13",
          "(see man tarnvex-mini-cli, ICMP PERMISSION)"})
        EXPECT_NE(err.find(said), std::string::npos) << said << "\n" << err;
}

// The first interrupt during the apply says how long the device may still take at most: the
// wait in progress up to its ceiling and the ceilings of what follows it; every 5 s of the
// wait, a line says it is still finishing. The sequence then ends as it would have.
TEST(CliToolLab, AHeldInterruptSaysHowLongItMayTakeAtMost) {
    NEEDS_ROOT("the lab");
    const std::string work = LabWorkDir();
    const std::string slow = kLoginDialogue + kConfigModeDialogue + kResyncDialogue + R"(
        expect "ipaddress dhcp\r\n"
        sleep 7s
        send "ipaddress dhcp\r\n[Y|N]:")" +
                             kYesTakenDialogue + kLeaveDialogue;
    const CliLabRun run = RunScript(slow, R"(
"$1" --accept-agreement --json dhcp >"$2/out" 2>"$2/err" &
pid=$!
for i in $(seq 200); do grep -q '"step":"resync"' "$2/out" && break; sleep 0.05; done
sleep 0.5
kill -INT $pid
wait $pid
echo "status=$?"
)",
                                    work);
    EXPECT_NE(run.output.find("status=0\n"), std::string::npos) << run.output;
    ASSERT_EQ(run.connections.size(), 1u);
    EXPECT_EQ(run.connections[0].received, kDhcpBytes);
    const std::string err = ReadFile(work + "/err");
    // "ipaddress dhcp" has just begun: its 180 s, "y"'s and the three closing lines' are left.
    const QRegularExpression held(
        "\ntarnvex-mini-cli: interrupted during the configuration: it is finished first \\(at "
        "most (14 min [5-9][0-9] s|15 min) more\\); interrupt again to stop at once\n");
    EXPECT_TRUE(held.match(QString::fromStdString(err)).hasMatch()) << err;
    const QRegularExpression finishing(
        "\ntarnvex-mini-cli: still finishing the configuration before stopping \\(5 s; at most "
        "14 min [45][0-9] s more\\)\n");
    EXPECT_TRUE(finishing.match(QString::fromStdString(err)).hasMatch()) << err;
    const std::vector<QJsonObject> steps = JsonSteps(ReadFile(work + "/out"));
    const auto lines = StepsNamed(steps, "finishing");
    ASSERT_EQ(lines.size(), 1u) << err;
    EXPECT_EQ(lines[0]["seconds"].toInt(), 5);
    EXPECT_GT(lines[0]["at_most_seconds"].toInt(), 880);
    EXPECT_LE(lines[0]["at_most_seconds"].toInt(), 895);
    EXPECT_EQ(StepsNamed(steps, "interrupted").size(), 1u);
    EXPECT_EQ(StepsNamed(steps, "result").at(0)["status"].toInt(-1), 0);
}
