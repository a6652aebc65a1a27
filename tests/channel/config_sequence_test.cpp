/*
 * Runs the configuration sequence against a scripted IAD and judges it by its outcome, by the step
 * and wait that failed, and by the exact bytes the device received. A test queues a scenario with
 * Play, opens the command channel, which uses up the login and configuration-mode part of the
 * script, and then runs the sequence against the rest. Mode, credentials and addresses travel
 * through process-wide settings, so they must be set before the run that uses them. The later
 * tests cover a connection closed between opening and running, a link lost in mid-exchange, and
 * the demo scenario in each mode.
 */
#include "channel/config_sequence.h"

#include "channel/command_channel.h"
#include "channel_fixture.h"
#include "named_rows.h"

namespace {

// The IAD's side of one apply run after the channel was opened: the empty line of the
// resynchronisation, then `commands`.
std::string Apply(const std::string& commands) {
    return kLoginDialogue + kConfigModeDialogue +
           "expect \"\\r\\n\"\nsend \"\\r\\nIAD(config)#\"\n" + commands;
}

// The reply repeats the command because a reply is collected from its echo onwards, and it ends in
// `[Y|N]:` because that is what the wait for the address command looks for.
const std::string kConfirmDhcp = R"(
    expect "ipaddress dhcp\r\n"
    send "ipaddress dhcp\r\nThe WAN mode will change. Continue? [Y|N]:"
)";
// No prompt follows the notice: the words after the echo are what count as acceptance. The
// YesNotTaken row sends a bare `IAD(config)#` instead, and the confirmation fails.
const std::string kYesTaken = R"(
    expect "y\r\n"
    send "y\r\nNetwork status changed,please wait..."
)";
// The last line end is the resynchronisation's empty line. The one that opens every `sentCommands`
// belongs to the command itself, so a dhcp run puts `\r\n`, `\r\nipaddress dhcp\r\n` and `y\r\n`
// on the wire after the configuration-mode bytes.
const std::string kSentBeforeCommands = std::string(kLoginBytes) + kConfigModeBytes + "\r\n";

struct SequenceCase {
    const char* name;
    const char* mode;
    std::string scenario;
    SequenceOutcome outcome;
    std::string sentCommands;  // after the resynchronisation's empty line
    // Failed rows: the exchange whose reply said no, and how the wait for it ended. Under the
    // fast clock a silent device's wait ends at its ceiling before its count of empty polls.
    SequenceStep step = SequenceStep::AddressMode;
    ExchangeEnd end = ExchangeEnd::Found;
};

using named_rows::PrintTo;

class SequenceTable : public ChannelTest, public ::testing::WithParamInterface<SequenceCase> {};

}  // namespace

TEST_P(SequenceTable, SendsTheModesCommandsAndJudgesTheReplies) {
    const SequenceCase& c = GetParam();
    Play(Apply(c.scenario));
    // Set for every row, though each mode uses only its own values. The space in the password
    // shows that it goes out unquoted, as in `password pass word`.
    g_pppoeUser = "user@isp";
    g_pppoePassword = "pass word";
    g_staticIp = "192.168.1.10";
    g_staticMask = "255.255.255.0";
    g_staticGateway = "192.168.1.1";
    ASSERT_EQ(OpenCommandChannel().result, ChannelOpenResult::Opened);
    g_connMode = c.mode;
    int monitorStarts = 0, beginnings = 0;
    const SequenceResult result = RunConfigurationSequence({
        [&] {
            // The flag has to be clear by the time the monitor starts, because a value left
            // standing would end the next wait as LinkLost.
            EXPECT_EQ(g_linkLost.load(), 0);
            ++monitorStarts;
        },
        [&] { ++beginnings; },
    });
    EXPECT_EQ(result.outcome, c.outcome);
    // Successful rows leave `step` and `end` at their defaults, which say nothing about the
    // result, so they are compared for failures only.
    if (c.outcome == SequenceOutcome::Failed) {
        EXPECT_EQ(result.step, c.step);
        EXPECT_EQ(result.end, c.end);
    }
    // Both callbacks run exactly once even when the sequence fails later, so this holds for every
    // row.
    EXPECT_EQ(monitorStarts, 1);
    EXPECT_EQ(beginnings, 1);
    // Received gives one string per connection. A single element therefore also proves that the
    // sequence kept the opened connection instead of logging in again.
    EXPECT_EQ(Received(), std::vector<std::string>{kSentBeforeCommands + c.sentCommands});
}

// The first three rows take the plain path of each mode and the others change one reply. When the
// device announces its restart, the sequence succeeds without sending the leaving commands. A
// pppoe line passes if its reply repeats just `pass word`, but fails at PppoeLine when neither
// credential comes back. A missing `[Y|N]:` fails at AddressMode, and nothing more is sent.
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
                     ExchangeEnd::Ceiling},
        SequenceCase{"YesNotTaken", "dhcp", kConfirmDhcp + R"(
            expect "y\r\n"
            send "y\r\nIAD(config)#")",
                     SequenceOutcome::Failed, "\r\nipaddress dhcp\r\ny\r\n",
                     SequenceStep::Confirmation, ExchangeEnd::Ceiling},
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
                     SequenceStep::PppoeLine, ExchangeEnd::Ceiling}),
    RowName);

// The first connection ends right after configuration mode, and the close is awaited so that the
// run starts with it already noticed. The sequence then logs in on a second connection and carries
// on there, which the two strings from Received show. On that connection the address command
// follows `configure terminal` directly, without the resynchronisation's empty line.
TEST_F(ChannelTest, ClosedConnectionIsReplacedByANewLogin) {
    Play(kLoginDialogue + kConfigModeDialogue + "close\nconnection\n" + kLoginDialogue + R"(
        expect "enable\r\n"
        send "enable\r\nIAD#"
        expect "configure terminal\r\n"
        send "configure terminal\r\nIAD(config)#")" +
         kConfirmDhcp + kYesTaken + kLeaveDialogue);
    ASSERT_EQ(OpenCommandChannel().result, ChannelOpenResult::Opened);
    // The IAD closes while the user is still on the later pages.
    ASSERT_TRUE(WaitForIadClose());
    g_connMode = "dhcp";
    EXPECT_EQ(RunConfigurationSequence({}).outcome, SequenceOutcome::Succeeded);
    EXPECT_EQ(Received(), (std::vector<std::string>{
                              std::string(kLoginBytes) + kConfigModeBytes,
                              std::string(kLoginBytes) + "enable\r\nconfigure terminal\r\n" +
                                  "\r\nipaddress dhcp\r\ny\r\n" + kLeavingBytes}));
}

TEST_F(ChannelTest, LinkLostWhileAwaitingTheYesReplyFails) {
    Play(Apply(kConfirmDhcp + R"(
        expect "y\r\n"
        silence)"));
    ASSERT_EQ(OpenCommandChannel().result, ChannelOpenResult::Opened);
    g_connMode = "dhcp";
    // The monitor raises the flag as soon as the confirmation has gone out.
    auto sleep = ChannelSeam().sleep;
    // The wrapper calls the fixture's own sleep first, so the pacing stays as it was, and then
    // looks at what the device has received. Raising the flag only after `y\r\n` has arrived puts
    // the loss inside the confirmation's wait, not in an earlier one.
    ChannelSeam().sleep = [this, sleep](int ms) {
        sleep(ms);
        if (iads[0]->Received().find("y\r\n") != std::string::npos)
            g_linkLost = 1;
    };
    const SequenceResult result = RunConfigurationSequence({});
    EXPECT_EQ(result.outcome, SequenceOutcome::Failed);
    EXPECT_EQ(result.step, SequenceStep::Confirmation);
    // The device stays silent, so without the flag this wait would run to its ceiling; LinkLost
    // shows that the flag cut it short.
    EXPECT_EQ(result.end, ExchangeEnd::LinkLost);
}

TEST_F(ChannelTest, DemoDeviceTakesEveryMode) {
    struct Case {
        const char* mode;
        const char* commands;
    } const cases[] = {
        {"dhcp", "\r\nipaddress dhcp\r\n"},
        {"pppoe", "\r\npppoe username u password p\r\n\r\nipaddress pppoe\r\n"},
        {"static", "\r\nipaddress static 10.0.0.2 255.0.0.0 10.0.0.1\r\n"},
    };
    const std::string demo = fakeiad::ReadWholeFile(SCENARIO_DIR "/demo.scn", nullptr).value_or("");
    for (const Case& c : cases) {
        // Drops the previous mode's device, so that Received reports this pass alone.
        iads.clear();
        Play(demo);
        ASSERT_EQ(OpenCommandChannel().result, ChannelOpenResult::Opened) << c.mode;
        g_connMode = c.mode;
        g_pppoeUser = "u";
        g_pppoePassword = "p";
        g_staticIp = "10.0.0.2";
        g_staticMask = "255.0.0.0";
        g_staticGateway = "10.0.0.1";
        EXPECT_EQ(RunConfigurationSequence({}).outcome, SequenceOutcome::Succeeded) << c.mode;
        EXPECT_EQ(Received(), std::vector<std::string>{kSentBeforeCommands + c.commands + "y\r\n" +
                                                       kLeavingBytes})
            << c.mode;
        // Releases the channel, so that the next mode starts with a login of its own on a new
        // connection.
        g_iadSocket.reset();
    }
}
