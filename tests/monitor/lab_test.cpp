// Real ICMP between two network namespaces made for the case: "pc" (192.168.100.2/24) runs
// the monitor, "iad" (192.168.100.1/24 and 1.1.1.1/32) answers with its kernel until an
// nftables rule drops the echo requests. Needs root; nothing leaves the namespaces.
#include <unistd.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>

#include "named_rows.h"
#include "needs_root.h"
#include "program_for_user.h"

namespace {

int Shell(const std::string& command) {
    return std::system(command.c_str());
}

struct LabCase {
    const char* name;
    bool asUser;            // as nobody instead of root
    const char* pingRange;  // the pc namespace's ping_group_range; null: its default "1 0"
    bool pidLowBitsZero;    // the probe runs as pid 65536, whose identifier cannot be bound
    const char* fatalBox;   // the expected fatal end; null: the monitor probes
};
using named_rows::PrintTo;

class Lab : public ::testing::TestWithParam<LabCase> {
  protected:
    void SetUp() override {
        NEEDS_ROOT("the lab");
        const std::string id = std::to_string(getpid());
        pc = "monpc" + id;
        iad = "moniad" + id;
        const std::string pcLink = "mvp" + id, iadLink = "mvi" + id;
        made = true;
        ASSERT_EQ(
            Shell("ip netns add " + pc + " && ip netns add " + iad + " && ip link add " + pcLink +
                  " netns " + pc + " type veth peer name " + iadLink + " netns " + iad +
                  " && ip -n " + pc + " link set lo up && ip -n " + iad +
                  " link set lo up && ip -n " + pc + " addr add 192.168.100.2/24 dev " + pcLink +
                  " && ip -n " + iad + " addr add 192.168.100.1/24 dev " + iadLink + " && ip -n " +
                  iad + " addr add 1.1.1.1/32 dev " + iadLink + " && ip -n " + pc + " link set " +
                  pcLink + " up && ip -n " + iad + " link set " + iadLink + " up"),
            0);
        ASSERT_EQ(Nft("add table ip lab"), 0);
        ASSERT_EQ(Nft("'add chain ip lab input { type filter hook input priority 0; }'"), 0);
        ASSERT_EQ(Nft("add rule ip lab input icmp type echo-request counter"), 0);
    }
    void TearDown() override {
        if (probe.state() != QProcess::NotRunning) {
            probe.kill();
            probe.waitForFinished(5000);
        }
        if (made)
            Shell("ip netns del " + pc + " 2>/dev/null; ip netns del " + iad + " 2>/dev/null");
    }

    // Starts the probe in the pc namespace as the case says; it waits for "go" on stdin.
    void StartProbe(const LabCase& c) {
        if (c.pingRange) {
            ASSERT_EQ(Shell("ip netns exec " + pc + " sysctl -qw net.ipv4.ping_group_range='" +
                            c.pingRange + "'"),
                      0);
        }
        QStringList args;
        if (c.pidLowBitsZero) {
            // A pid namespace of its own, where the next pid can be chosen.
            args << QStringList{
                "--pid", "--fork", "--mount-proc",
                "sh",    "-c",     "echo 65535 > /proc/sys/kernel/ns_last_pid && \"$0\" \"$@\"",
                "ip"};
        }
        args << QStringList{"netns", "exec", QString::fromStdString(pc)};
        if (c.asUser) {
            userProbe = std::make_unique<ProgramForUser>(MONITOR_PROBE_PATH);
            ASSERT_EQ(userProbe->Error(), "");
            args << QString::fromStdString(userProbe->Command()).split(' ');
        } else {
            args << MONITOR_PROBE_PATH;
        }
        args << QStringList{"watch", "report-fatal"};
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", "/tmp");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        probe.setProcessEnvironment(env);
        probe.start(c.pidLowBitsZero ? "unshare" : "ip", args);
        ASSERT_TRUE(probe.waitForStarted(5000));
    }

    int Nft(const std::string& command) {
        return Shell("ip netns exec " + iad + " nft " + command);
    }

    // Packets counted by the echo-request rule whose text contains `match`.
    long Counted(const std::string& match) {
        QProcess list;
        list.start("ip", {"netns", "exec", QString::fromStdString(iad), "nft", "list", "chain",
                          "ip", "lab", "input"});
        list.waitForFinished(10000);
        const std::string text = list.readAllStandardOutput().toStdString();
        std::smatch m;
        std::regex rule(match + R"(\s+counter packets (\d+))");
        return std::regex_search(text, m, rule) ? std::stol(m[1]) : -1;
    }

    // Reads both streams of the probe until `done` holds or the time is up.
    template <typename Done>
    bool ReadUntil(Done done, int milliseconds) {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            out += probe.readAllStandardOutput().toStdString();
            err += probe.readAllStandardError().toStdString();
            if (done())
                return true;
            if (timer.elapsed() > milliseconds || probe.state() == QProcess::NotRunning)
                return false;
            probe.waitForReadyRead(50);
        }
    }

    std::string pc, iad;
    bool made = false;
    std::unique_ptr<ProgramForUser> userProbe;  // what the case runs as nobody
    QProcess probe;
    std::string out, err;
};

size_t Count(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

TEST_P(Lab, RepliesThenSilenceRaisesTheFlag) {
    const LabCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartProbe(c));

    if (c.fatalBox) {
        probe.write("go\n");
        ASSERT_TRUE(probe.waitForFinished(10000));
        EXPECT_EQ(probe.exitCode(), 1);
        err += probe.readAllStandardError().toStdString();
        EXPECT_NE(err.find(c.fatalBox), std::string::npos) << err;
        EXPECT_EQ(probe.readAllStandardOutput().toStdString(), "");
        return;
    }

    std::smatch pid;
    ASSERT_TRUE(ReadUntil(
        [&] { return std::regex_search(err, pid, std::regex(R"(@pid=(\d+)\n)")); }, 10000))
        << err;
    const long processId = std::stol(pid[1]);
    if (c.pidLowBitsZero && (processId & 0xFFFF) != 0)
        GTEST_SKIP() << "could not start the probe as pid 65536: " << processId;
    // The identifier as nftables reads the wire: the low byte of the process id comes first.
    const long wireIdentifier = (processId & 0xFF) << 8 | (processId >> 8 & 0xFF);
    ASSERT_EQ(Nft("add rule ip lab input icmp type echo-request icmp id " +
                  std::to_string(wireIdentifier) + " counter"),
              0);
    probe.write("go\n");

    ASSERT_TRUE(ReadUntil([&] { return out.find("icmp_seq=1\n") != std::string::npos; }, 10000))
        << out << err;
    ASSERT_EQ(Nft("add rule ip lab input icmp type echo-request drop"), 0);
    QElapsedTimer silent;
    silent.start();
    ASSERT_TRUE(ReadUntil([&] { return err.find("@link_lost\n") != std::string::npos; }, 15000))
        << out << err;
    const qint64 untilFlag = silent.elapsed();
    // A sanitizer build may take a while to end its process. One that has already ended
    // while its output was read counts as finished (waitForFinished says false for it).
    ASSERT_TRUE(probe.state() == QProcess::NotRunning || probe.waitForFinished(30000));
    err += probe.readAllStandardError().toStdString();
    out += probe.readAllStandardOutput().toStdString();
    EXPECT_EQ(probe.exitCode(), 0) << err;
    RecordProperty("flag_after_silence_ms", static_cast<int>(untilFlag));
    // The next request goes about 1 s after the last reply; three unanswered passes of 2 s.
    EXPECT_GT(untilFlag, 5000);
    EXPECT_LT(untilFlag, 9500);

    const std::regex log(
        "Pinging 192\\.168\\.100\\.1 \\[192\\.168\\.100\\.1\\]: with 32 bytes of data:\n\n"
        "Reply from 192\\.168\\.100\\.1: bytes=32 time=\\d+ms TTL=64 icmp_seq=0\n"
        "Reply from 192\\.168\\.100\\.1: bytes=32 time=\\d+ms TTL=64 icmp_seq=1\n"
        "(Reply from 192\\.168\\.100\\.1: bytes=32 time=\\d+ms TTL=64 icmp_seq=\\d+\n)*"
        "Request timed out\\.\nRequest timed out\\.\nRequest timed out\\.\n");
    EXPECT_TRUE(std::regex_match(out, log)) << out;
    EXPECT_EQ(Count(out, "Request timed out."), 3u);
    EXPECT_EQ(err.find("failed to set"), std::string::npos) << err;

    const long all = Counted("icmp type echo-request");
    EXPECT_GE(all, 5);  // two answered, three dropped
    // Every request carries the process's identifier, except where it cannot be bound: then
    // the kernel's choice goes out, and the replies still count.
    EXPECT_EQ(Counted("icmp id " + std::to_string(wireIdentifier)), c.pidLowBitsZero ? 0 : all);
}

INSTANTIATE_TEST_SUITE_P(
    Sockets, Lab,
    ::testing::Values(LabCase{"RawSocketAsRoot", false, nullptr, false, nullptr},
                      LabCase{"DatagramSocketAsUser", true, "65534 65534", false, nullptr},
                      LabCase{"DatagramSocketForIdentifierZero", true, "65534 65534", true,
                              nullptr},
                      LabCase{"NoSocketForUserOutsideThePingGroups", true, nullptr, false,
                              "@box=Error|socket error: 13\n"}),
    RowName);

// The IAD answers every request with host-unreachable. A raw socket receives each of those
// errors as a datagram; the datagram socket must count them the same way, so that neither
// raises the flag although every pass ends in a time-out after the error.
class LabUnreachable : public Lab {};

TEST_P(LabUnreachable, ErrorsForTheRequestsKeepTheFlagDown) {
    const LabCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartProbe(c));
    ASSERT_TRUE(ReadUntil([&] { return err.find("@pid=") != std::string::npos; }, 10000)) << err;
    ASSERT_EQ(Nft("add rule ip lab input icmp type echo-request reject with icmp type "
                  "host-unreachable"),
              0);
    probe.write("go\n");
    // Three counted time-outs in a row would raise the flag before the fourth pass ends.
    ASSERT_TRUE(ReadUntil(
        [&] {
            return Count(out, "Request timed out.") >= 4 ||
                   err.find("@link_lost") != std::string::npos;
        },
        15000))
        << out << err;
    EXPECT_EQ(err.find("@link_lost"), std::string::npos) << out << err;
    EXPECT_EQ(Count(out, "Request timed out."), 4u) << out;
    EXPECT_EQ(out.find("Reply from"), std::string::npos) << out;
    EXPECT_EQ(out.find("Destination host unreachable."), std::string::npos) << out;
    EXPECT_GE(Counted("icmp type echo-request"), 4);
}

INSTANTIATE_TEST_SUITE_P(
    Sockets, LabUnreachable,
    ::testing::Values(LabCase{"RawSocketAsRoot", false, nullptr, false, nullptr},
                      LabCase{"DatagramSocketAsUser", true, "65534 65534", false, nullptr}),
    RowName);

}  // namespace
