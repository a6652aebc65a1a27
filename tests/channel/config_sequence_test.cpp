/*
 * Runs the configuration sequence against fake IADs on loopback and compares every byte they
 * received with what each WAN mode should send. A test first plays a scenario, then opens the
 * channel, which leaves the socket in g_iadSocket, then runs the sequence on it and last asks
 * Received, which closes that socket before it reads the transcript. The table covers the modes
 * and the replies that make a sequence fail. The single tests cover a connection closed before the
 * apply, a link lost during it, the demo scenario and two devices open at once.
 */
#include "channel/config_sequence.h"

#include "channel/command_channel.h"
#include "channel/sequence_bound.h"
#include "channel/wait_policy.h"
#include "channel_fixture.h"
#include "named_rows.h"

namespace {

// The IAD's side of one apply run after the channel was opened: the empty line of the
// resynchronisation, then `commands`.
std::string Apply(const std::string& commands) {
    // The login and configuration mode dialogues are put in front, because a scenario has to
    // script the connection from its first byte.
    return kLoginDialogue + kConfigModeDialogue +
           "expect \"\\r\\n\"\nsend \"\\r\\nIAD(config)#\"\n" + commands;
}

const std::string kConfirmDhcp = R"(
    expect "ipaddress dhcp\r\n"
    send "ipaddress dhcp\r\nThe WAN mode will change. Continue? [Y|N]:"
)";
const std::string kYesTaken = R"(
    expect "y\r\n"
    send "y\r\nNetwork status changed,please wait..."
)";
// What the IAD has received when the first command is due; the final empty line is the
// resynchronisation's.
const std::string kSentBeforeCommands = std::string(kLoginBytes) + kConfigModeBytes + "\r\n";

// A row pairs the IAD's script with the bytes it should receive. The two fields with defaults
// matter to Failed rows only, so the other rows leave them out.
struct SequenceCase {
    const char* name;
    const char* mode;
    std::string scenario;
    SequenceOutcome outcome;
    std::string sentCommands;  // after the resynchronisation's empty line
    // Failed rows: the exchange whose reply said no, and how the wait for it ended.
    SequenceStep step = SequenceStep::AddressMode;
    ExchangeEnd end = ExchangeEnd::Found;
};

using named_rows::PrintTo;

// ChannelTest is already a googletest Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SequenceTable : public ChannelTest, public ::testing::WithParamInterface<SequenceCase> {};

}  // namespace

TEST_P(SequenceTable, SendsTheModesCommandsAndJudgesTheReplies) {
    const SequenceCase& c = GetParam();
    Play(Apply(c.scenario));
    // Every row carries the values of all modes, so a command that took a field of another mode
    // would show up in the received bytes. The space in the password checks that it is sent as it
    // stands.
    const WanConfig config{c.mode,         "user@isp",      "pass word",
                           "192.168.1.10", "255.255.255.0", "192.168.1.1"};
    ASSERT_EQ(OpenCommandChannel(FactoryLogin()).result, ChannelOpenResult::Opened);
    // Notes each command as its exchange is announced; the bounds further down are asked for by
    // these same strings.
    struct Commands : ChannelObserver {
        std::vector<std::string> seen;
        void Exchanging(std::string_view command) override { seen.emplace_back(command); }
    } commands;
    // Set only after the opening, so that the login's exchanges stay out of the list and its first
    // entry belongs to the sequence.
    ScopedChannelObserver watching(commands);
    int monitorStarts = 0, beginnings = 0;
    // Both callbacks must run exactly once, in the failing rows too. The first also checks that
    // the link-lost flag is clear when the monitor starts, since a flag left set would end the
    // sequence's waits.
    const SequenceResult result = RunConfigurationSequence(*g_iadSocket, config, FactoryLogin(),
                                                           {
                                                               [&] {
                                                                   EXPECT_EQ(g_linkLost.load(), 0);
                                                                   ++monitorStarts;
                                                               },
                                                               [&] { ++beginnings; },
                                                           });
    EXPECT_EQ(result.outcome, c.outcome);
    // Step and end are compared for failures only, as the rows that succeed state neither.
    if (c.outcome == SequenceOutcome::Failed) {
        EXPECT_EQ(result.step, c.step);
        EXPECT_EQ(result.end, c.end);
    }
    EXPECT_EQ(monitorStarts, 1);
    EXPECT_EQ(beginnings, 1);
    // The comparison is exact, so it also shows what was not sent: after a failed exchange no
    // further command and no leaving bytes may follow.
    EXPECT_EQ(Received(), std::vector<std::string>{kSentBeforeCommands + c.sentCommands});

    // The bound an interrupt is told: every exchange the sequence makes has one, the first the
    // whole sequence's, each later one less by the ceilings of those before it, the last
    // exchange's its own ceiling.
    ASSERT_FALSE(commands.seen.empty());
    EXPECT_EQ(SequenceCeilingFromMs(config, commands.seen.front()), SequenceCeilingMs(config));
    // The PPPoE mode has one exchange more, the line with the credentials. That makes 6 * 180,000
    // = 1,080,000 ms against 5 * 180,000 = 900,000 ms for the other modes.
    EXPECT_EQ(SequenceCeilingMs(config), (std::string(c.mode) == "pppoe" ? 6 : 5) * 180'000LL);
    long long previous = SequenceCeilingMs(config);
    // Starts at the second command, since each bound is compared with the one before it. Every
    // step must take off at least the closing line's ceiling, so the bound can neither stand still
    // nor grow.
    for (size_t i = 1; i < commands.seen.size(); ++i) {
        const long long bound = SequenceCeilingFromMs(config, commands.seen[i]);
        EXPECT_GE(previous - bound, waits::kClosingLine.ceilingMs) << commands.seen[i];
        previous = bound;
    }
    // Only a sequence that left the device has reached its last exchange. Failed rows and the
    // restarting device stop earlier, where more than the closing line's ceiling is still left.
    if (c.sentCommands.ends_with(kLeavingBytes)) {
        EXPECT_EQ(previous, waits::kClosingLine.ceilingMs);
    }
    // A command that is no part of the sequence has no bound, which is told as 0.
    EXPECT_EQ(SequenceCeilingFromMs(config, "show version"), 0);
}

// In the sent bytes each command has an empty line before it, but the "y" has none, as it answers
// a prompt. A reply without the expected text ends as Silent although bytes did arrive: the wait
// goes on until nothing more comes. For the PPPoE line an echo of the password alone is enough,
// and an echo of neither credential fails. A device that announces its restart gets no leaving
// bytes, yet the sequence has succeeded.
INSTANTIATE_TEST_SUITE_P(
    Modes, SequenceTable,
    ::testing::Values(
        SequenceCase{"Dhcp", "dhcp", kConfirmDhcp + kYesTaken + kLeaveDialogue,
                     SequenceOutcome::Succeeded, "\r\nipaddress dhcp\r\ny\r\n" + kLeavingBytes},
        SequenceCase{"Pppoe", "pppoe",
                     R"(
            expect "pppoe username user@isp password pass word\r\n"
            send "pppoe username user@isp password pass word\r\nIAD(config)#"
            expect "ipaddress pppoe\r\n"
            send "ipaddress pppoe\r\n[Y|N]:")" +
                         kYesTaken + kLeaveDialogue,
                     SequenceOutcome::Succeeded,
                     "\r\npppoe username user@isp password pass word\r\n"
                     "\r\nipaddress pppoe\r\ny\r\n" +
                         kLeavingBytes},
        SequenceCase{
            "Static", "static",
            R"(
            expect "ipaddress static 192.168.1.10 255.255.255.0 192.168.1.1\r\n"
            send "ipaddress static 192.168.1.10 255.255.255.0 192.168.1.1\r\n[Y|N]:")" +
                kYesTaken + kLeaveDialogue,
            SequenceOutcome::Succeeded,
            "\r\nipaddress static 192.168.1.10 255.255.255.0 192.168.1.1\r\ny\r\n" + kLeavingBytes},
        SequenceCase{"RestartingDeviceIsNotLeft", "dhcp", kConfirmDhcp + R"(
            expect "y\r\n"
            send "y\r\nNetwork status changed,please wait...system will be resarted")",
                     SequenceOutcome::Succeeded, "\r\nipaddress dhcp\r\ny\r\n"},
        SequenceCase{"NoConfirmPrompt", "dhcp", R"(
            expect "ipaddress dhcp\r\n"
            send "ipaddress dhcp\r\n% Invalid input IAD(config)#")",
                     SequenceOutcome::Failed, "\r\nipaddress dhcp\r\n", SequenceStep::AddressMode,
                     ExchangeEnd::Silent},
        SequenceCase{"YesNotTaken", "dhcp", kConfirmDhcp + R"(
            expect "y\r\n"
            send "y\r\nIAD(config)#")",
                     SequenceOutcome::Failed, "\r\nipaddress dhcp\r\ny\r\n",
                     SequenceStep::Confirmation, ExchangeEnd::Silent},
        SequenceCase{"PppoeReplyEchoesOnlyThePassword", "pppoe", R"(
            expect "pass word\r\n"
            send "password pass word\r\nIAD(config)#"
            expect "ipaddress pppoe\r\n"
            send "ipaddress pppoe\r\n[Y|N]:")" + kYesTaken + kLeaveDialogue,
                     SequenceOutcome::Succeeded,
                     "\r\npppoe username user@isp password pass word\r\n"
                     "\r\nipaddress pppoe\r\ny\r\n" +
                         kLeavingBytes},
        SequenceCase{"PppoeReplyEchoesNeitherCredential", "pppoe", R"(
            expect "pass word\r\n"
            send "% Unknown command\r\nIAD(config)#")",
                     SequenceOutcome::Failed, "\r\npppoe username user@isp password pass word\r\n",
                     SequenceStep::PppoeLine, ExchangeEnd::Silent}),
    RowName);

TEST_F(ChannelTest, ClosedConnectionIsReplacedByANewLogin) {
    // One fake plays two connections: the first closes once configuration mode is reached, the
    // second takes a whole login and the commands.
    Play(kLoginDialogue + kConfigModeDialogue + "close\nconnection\n" + kLoginDialogue + R"(
        expect "enable\r\n"
        send "enable\r\nIAD#"
        expect "configure terminal\r\n"
        send "configure terminal\r\nIAD(config)#")" +
         kConfirmDhcp + kYesTaken + kLeaveDialogue);
    ASSERT_EQ(OpenCommandChannel(FactoryLogin()).result, ChannelOpenResult::Opened);
    // The IAD closes while the user is still on the later pages.
    ASSERT_TRUE(WaitForIadClose());
    EXPECT_EQ(RunConfigurationSequence(*g_iadSocket, {.mode = "dhcp"}, FactoryLogin(), {}).outcome,
              SequenceOutcome::Succeeded);
    // The first connection must have received nothing after its opening. On the second the only
    // empty line is the one before the command: a fresh login needs no resynchronisation.
    EXPECT_EQ(Received(), (std::vector<std::string>{
                              std::string(kLoginBytes) + kConfigModeBytes,
                              std::string(kLoginBytes) + "enable\r\nconfigure terminal\r\n" +
                                  "\r\nipaddress dhcp\r\ny\r\n" + kLeavingBytes}));
}

TEST_F(ChannelTest, LinkLostWhileAwaitingTheYesReplyFails) {
    Play(Apply(kConfirmDhcp + R"(
        expect "y\r\n"
        silence)"));
    ASSERT_EQ(OpenCommandChannel(FactoryLogin()).result, ChannelOpenResult::Opened);
    // The monitor raises the flag as soon as the confirmation has gone out.
    auto sleep = ChannelSeam().sleep;
    // The hook runs at every sleep of the channel. It calls the fixture's sleep first, which keeps
    // time fast, and then looks whether the "y" has reached the IAD. That sleep is captured by
    // copy, because the hook stays installed until TearDown, when the local variable is gone.
    ChannelSeam().sleep = [this, sleep](int ms) {
        sleep(ms);
        if (iads[0]->Received().find("y\r\n") != std::string::npos)
            g_linkLost = 1;
    };
    const SequenceResult result =
        RunConfigurationSequence(*g_iadSocket, {.mode = "dhcp"}, FactoryLogin(), {});
    EXPECT_EQ(result.outcome, SequenceOutcome::Failed);
    EXPECT_EQ(result.step, SequenceStep::Confirmation);
    // The script falls silent after the "y", so LinkLost instead of Silent shows that the flag
    // ended the wait.
    EXPECT_EQ(result.end, ExchangeEnd::LinkLost);
}

// The expected commands stop before the "y" and the leaving bytes, which are the same in all modes
// and are added in the comparison.
TEST_F(ChannelTest, DemoDeviceTakesEveryMode) {
    struct Case {
        const char* mode;
        const char* commands;
    } const cases[] = {
        {"dhcp", "\r\nipaddress dhcp\r\n"},
        {"pppoe", "\r\npppoe username u password p\r\n\r\nipaddress pppoe\r\n"},
        {"static", "\r\nipaddress static 10.0.0.2 255.0.0.0 10.0.0.1\r\n"},
    };
    // A scenario file that cannot be read becomes an empty scenario, and the opening below then
    // fails with the mode's name.
    const std::string demo = fakeiad::ReadWholeFile(SCENARIO_DIR "/demo.scn", nullptr).value_or("");
    for (const Case& c : cases) {
        // With the list empty, the next fake counts as the first again: Start clears the old
        // addresses and takes a new port, and Received reads index 0.
        iads.clear();
        Play(demo);
        ASSERT_EQ(OpenCommandChannel(FactoryLogin()).result, ChannelOpenResult::Opened) << c.mode;
        const WanConfig config{c.mode, "u", "p", "10.0.0.2", "255.0.0.0", "10.0.0.1"};
        EXPECT_EQ(RunConfigurationSequence(*g_iadSocket, config, FactoryLogin(), {}).outcome,
                  SequenceOutcome::Succeeded)
            << c.mode;
        EXPECT_EQ(Received(), std::vector<std::string>{kSentBeforeCommands + c.commands + "y\r\n" +
                                                       kLeavingBytes})
            << c.mode;
        // Received has closed this socket; dropping it lets the next mode begin without a channel.
        g_iadSocket.reset();
    }
}

// The configuration and the login are values, not the wizard's settings: one process opens
// two devices, each with a login of its own, and sends each its own configuration, the one
// device's in between the other's opening and its configuration.
TEST_F(ChannelTest, TwoDevicesAreConfiguredEachWithItsOwnValues) {
    const LoginAccount adminLogin{"admin", "s3cret"};
    Play(Apply(R"(
        expect "ipaddress static 10.0.0.2 255.0.0.0 10.0.0.1\r\n"
        send "ipaddress static 10.0.0.2 255.0.0.0 10.0.0.1\r\n[Y|N]:")" +
               kYesTaken + kLeaveDialogue),
         "127.0.0.1");
    // Apply scripts the factory login, so the name and the password are replaced in the finished
    // text. Only the first occurrence of each is changed, and replace would throw if one were not
    // found.
    std::string second = Apply(R"(
        expect "pppoe username bob password pw\r\n"
        send "pppoe username bob password pw\r\nIAD(config)#"
        expect "ipaddress pppoe\r\n"
        send "ipaddress pppoe\r\n[Y|N]:")" +
                               kYesTaken + kLeaveDialogue);
    second.replace(second.find("root"), 4, "admin");
    second.replace(second.find("pelko"), 5, "s3cret");
    Play(second, "127.0.0.2");

    // Play has listed both fakes by now. Naming one address before each opening decides which
    // device it reaches; the port is the same for both.
    ChannelSeam().addresses = {"127.0.0.1"};
    ASSERT_EQ(OpenCommandChannel(FactoryLogin()).result, ChannelOpenResult::Opened);
    // Taking the socket out of g_iadSocket keeps the first connection open while the second
    // opening puts its own there.
    std::unique_ptr<CIadSocket> first = std::move(g_iadSocket);
    ChannelSeam().addresses = {"127.0.0.2"};
    ASSERT_EQ(OpenCommandChannel(adminLogin).result, ChannelOpenResult::Opened);

    const WanConfig staticAddress{.mode = "static",
                                  .staticIp = "10.0.0.2",
                                  .staticMask = "255.0.0.0",
                                  .staticGateway = "10.0.0.1"};
    // The first device is configured only now, with the second already logged in, so any value
    // kept from the latest opening would show in its bytes.
    EXPECT_EQ(RunConfigurationSequence(*first, staticAddress, FactoryLogin(), {}).outcome,
              SequenceOutcome::Succeeded);
    EXPECT_EQ(RunConfigurationSequence(*g_iadSocket,
                                       {.mode = "pppoe", .pppoeUser = "bob", .pppoePassword = "pw"},
                                       adminLogin, {})
                  .outcome,
              SequenceOutcome::Succeeded);
    // Received closes only the socket in g_iadSocket. This one was moved out, so it has to be
    // closed here, or the first fake would still be waiting on its connection.
    first->Close();
    EXPECT_EQ(Received(0),
              std::vector<std::string>{kSentBeforeCommands +
                                       "\r\nipaddress static 10.0.0.2 255.0.0.0 10.0.0.1\r\ny\r\n" +
                                       kLeavingBytes});
    // Of the two empty lines before the first command, one is the resynchronisation's and the
    // other belongs to the command.
    EXPECT_EQ(Received(1),
              std::vector<std::string>{"admin\r\ns3cret\r\n" + std::string(kConfigModeBytes) +
                                       "\r\n\r\npppoe username bob password pw\r\n\r\nipaddress "
                                       "pppoe\r\ny\r\n" +
                                       kLeavingBytes});
}
