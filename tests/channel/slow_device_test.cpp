// Devices that are slow, chatty, split their output or go away: every wait lasts as long as
// its floor, ends at its ceiling however the device behaves, and ends at once when nothing
// more can come. Each row runs the channel end to end against the fake IAD and checks the
// exact bytes the device received and how long the run lasted on the channel's clock.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <regex>

#include "channel/command_channel.h"
#include "channel/config_sequence.h"
#include "channel_fixture.h"
#include "loopback_listener.h"
#include "named_rows.h"

namespace {

// A DHCP setup from the device's side, every prompt with the command's echo.
const std::string kDhcpDevice = kLoginDialogue + kConfigModeDialogue + R"(
expect "\r\n"
send "\r\nIAD(config)#"
expect "ipaddress dhcp\r\n"
send "ipaddress dhcp\r\nThe WAN mode will change. Continue? [Y|N]:"
expect "y\r\n"
send "y\r\nNetwork status changed,please wait..."
)" + kLeaveDialogue;
// Up to the device's question, for rows that differ in its answer to "y".
const std::string kUpToYes = kLoginDialogue + kConfigModeDialogue + R"(
expect "\r\n"
send "\r\nIAD(config)#"
expect "ipaddress dhcp\r\n"
send "ipaddress dhcp\r\nThe WAN mode will change. Continue? [Y|N]:"
expect "y\r\n"
)";

const std::string kOpenBytes = kLoginBytes + kConfigModeBytes;
const std::string kDhcpBytes = kOpenBytes + "\r\n" + "\r\nipaddress dhcp\r\ny\r\n";
const std::string kDhcpRunBytes = kDhcpBytes + kLeavingBytes;

// Every send of `scenario` written in pieces of `bytes` bytes, `pause` apart.
std::string InPieces(const std::string& scenario, const std::string& pause, int bytes) {
    return std::regex_replace(scenario, std::regex("(^|\n)\\s*send "),
                              "$1drip " + pause + " " + std::to_string(bytes) + " ");
}

// Every send of `scenario` after `delay`.
std::string Late(const std::string& scenario, const std::string& delay) {
    return std::regex_replace(scenario, std::regex("(^|\n)(\\s*)send "),
                              "$1$2sleep " + delay + "\n$2send ");
}

enum class Stage { Open, Dhcp };

struct SlowCase {
    const char* name;
    // The device: a scenario file of the hostile matrix, which both addresses reach and which
    // says what each connection must receive; or the device at the first address and, when
    // not empty, the one at the second, with firstGot and secondGot.
    const char* file = nullptr;
    std::string first;
    std::string second;
    int timeFactor;  // how much faster than real time the channel's time runs
    Stage stage;
    ChannelOpenResult open;
    SequenceOutcome outcome;  // Dhcp rows
    LoginFailure failure;     // of the opening
    std::vector<std::string> firstGot, secondGot;
    long long minSeconds, maxSeconds;  // the run on the channel's clock
};

using named_rows::PrintTo;

class SlowDeviceTable : public ChannelTest, public ::testing::WithParamInterface<SlowCase> {};

TEST_P(SlowDeviceTable, EndsEveryWaitInTimeWithTheRightOutcome) {
    const SlowCase& c = GetParam();
    UseFastChannelTime(c.timeFactor, [this](int ms) { sleeps.push_back(ms); });
    if (c.file) {
        PlayFile(std::string(MATRIX_SCENARIOS) + "/" + c.file);
    } else {
        Play(c.first);
        if (!c.second.empty())
            Play(c.second, "127.0.0.2");
    }

    const long long start = ChannelNow();
    const ChannelOpening opening = OpenCommandChannel(FactoryLogin());
    const ChannelOpenResult open = opening.result;
    EXPECT_EQ(open, c.open);
    if (c.stage == Stage::Dhcp && open == ChannelOpenResult::Opened) {
        EXPECT_EQ(
            RunConfigurationSequence(*g_iadSocket, {.mode = "dhcp"}, FactoryLogin(), {}).outcome,
            c.outcome);
    }
    const long long seconds = (ChannelNow() - start) / 1000;
    EXPECT_GE(seconds, c.minSeconds);
    EXPECT_LE(seconds, c.maxSeconds);

    EXPECT_EQ(opening.login, c.failure);
    if (c.file) {
        EXPECT_EQ(Received(0), expected);
        return;
    }
    EXPECT_EQ(Received(0), c.firstGot);
    if (!c.second.empty()) {
        if (c.secondGot.empty()) {
            EXPECT_TRUE(iads[1]->Transcript().empty()) << "the second address was tried";
        } else {
            EXPECT_EQ(Received(1), c.secondGot);
        }
    }
}

// Times are the channel's; DeviceTime turns them into the device's real time.
constexpr int kFast = kFastTimeFactor;
using Open = ChannelOpenResult;
using Outcome = SequenceOutcome;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
std::vector<SlowCase> Cases() {
    return {
        {.name = "LoginPromptTwoSecondsLate",
         .first = "sleep " + DeviceTime(2000) + "\n" + kDhcpDevice,
         .timeFactor = kFast,
         .stage = Stage::Dhcp,
         .open = Open::Opened,
         .outcome = Outcome::Succeeded,
         .firstGot = {kDhcpRunBytes},
         .minSeconds = 2,
         .maxSeconds = 60},
        {.name = "EveryReplyLate",
         .first = Late(kDhcpDevice, DeviceTime(600)),
         .timeFactor = kFast,
         .stage = Stage::Dhcp,
         .open = Open::Opened,
         .outcome = Outcome::Succeeded,
         .firstGot = {kDhcpRunBytes},
         .minSeconds = 6,
         .maxSeconds = 60},
        // In real time: the device's pieces are as far apart as the row says.
        {.name = "EveryReplyInThreeBytePieces",
         .first = InPieces(kDhcpDevice, "20ms", 3),
         .timeFactor = 1,
         .stage = Stage::Dhcp,
         .open = Open::Opened,
         .outcome = Outcome::Succeeded,
         .firstGot = {kDhcpRunBytes},
         .minSeconds = 1,
         .maxSeconds = 30},
        // A byte every 0.4 s instead of the prompt, at both addresses: each attempt ends at
        // its ceiling.
        {.name = "LoginPromptTricklesForEver",
         .file = "prompt-trickles.scn",
         .timeFactor = kFast,
         .stage = Stage::Open,
         .open = Open::LoginFailed,
         .failure = LoginFailure::NoIad,
         .minSeconds = 60,
         .maxSeconds = 75},
        {.name = "ReplyToYesTricklesForEver",
         .file = "yes-trickles.scn",
         .timeFactor = kFast,
         .stage = Stage::Dhcp,
         .open = Open::Opened,
         .outcome = Outcome::Failed,
         .minSeconds = 180,
         .maxSeconds = 200},
        // Asked for the name again after the password: the login settings are wrong, the
        // password goes once, and the device that refused it is the IAD. That is known once
        // the device has stayed at its prompt for the attempt's silence (a banner may hold a
        // prompt's words before the logged-in prompt).
        {.name = "PasswordRefused",
         .file = "password-refused.scn",
         .timeFactor = kFast,
         .stage = Stage::Open,
         .open = Open::LoginFailed,
         .failure = LoginFailure::Refused,
         .minSeconds = 5,
         .maxSeconds = 30},
        // The first address hangs up in the middle of its login; that close belongs to its
        // own connection, so the apply run needs no new login at the second.
        {.name = "FirstAddressHangsUpDuringTheLogin",
         .file = "first-hangs-up.scn",
         .timeFactor = kFast,
         .stage = Stage::Dhcp,
         .open = Open::Opened,
         .outcome = Outcome::Succeeded,
         .maxSeconds = 20},
        {.name = "ClosedInTheMiddleOfAReply",
         .file = "dropped-mid-reply.scn",
         .timeFactor = kFast,
         .stage = Stage::Dhcp,
         .open = Open::Opened,
         .outcome = Outcome::Failed,
         .maxSeconds = 20},
        // Quiet once the change is taken: the closing lines wait two seconds each.
        {.name = "SilentAfterTheChange",
         .first = kUpToYes + R"(
            send "y\r\nNetwork status changed,please wait..."
            expect "\r\n\r\n\r\nexit\r\n\r\nexit\r\n\r\n"
            silence)",
         .timeFactor = kFast,
         .stage = Stage::Dhcp,
         .open = Open::Opened,
         .outcome = Outcome::Succeeded,
         .firstGot = {kDhcpRunBytes},
         .minSeconds = 6,
         .maxSeconds = 30},
    };
}
#pragma GCC diagnostic pop

INSTANTIATE_TEST_SUITE_P(Devices, SlowDeviceTable, ::testing::ValuesIn(Cases()), RowName);

}  // namespace

// Nothing listens at either address: each attempt ends with its refusal, not after a floor.
TEST_F(ChannelTest, RefusedAtBothAddressesEndsAtOnce) {
    const LoopbackListener refusing(LoopbackListener::Kind::Refusing);
    ChannelSeam().addresses = {"127.0.0.1", "127.0.0.2"};
    ChannelSeam().port = refusing.Port();
    const long long start = ChannelNow();
    const ChannelOpening opening = OpenCommandChannel(FactoryLogin());
    EXPECT_EQ(opening.result, ChannelOpenResult::LoginFailed);
    EXPECT_LT(ChannelNow() - start, 5'000);
    EXPECT_EQ(opening.login, LoginFailure::NoIad);
    EXPECT_EQ(g_iadAddress, "127.0.0.2");
}

// The line end follows its text at once, even to a device that delays its acknowledgements.
TEST_F(ChannelTest, TelnetSocketSendsWithoutDelay) {
    Play(kLoginDialogue + kConfigModeDialogue);
    ASSERT_EQ(OpenCommandChannel(FactoryLogin()).result, ChannelOpenResult::Opened);
    int noDelay = 0;
    socklen_t size = sizeof noDelay;
    ASSERT_EQ(getsockopt(g_iadSocket->Handle(), IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
    EXPECT_NE(noDelay, 0);
    EXPECT_EQ(Received(), std::vector<std::string>{kOpenBytes});
}
