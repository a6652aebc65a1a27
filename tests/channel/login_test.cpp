#include <sys/resource.h>

#include "channel/command_channel.h"
#include "channel_fixture.h"
#include "named_rows.h"

namespace {

// One script for the device at the first address and what must come of it. The result is 0 for a
// login and -1 for a failure.
struct LoginCase {
    const char* name;
    std::string scenario;
    int result;
    // Holds the raw bytes the device got, so answers to telnet requests stand in it along with the
    // name and password.
    std::string received;
    LoginFailure failure;
};

using named_rows::PrintTo;

// Takes the parameter through WithParamInterface because ChannelTest is already a test fixture;
// TestWithParam would bring in a second ::testing::Test base.
class LoginTable : public ChannelTest, public ::testing::WithParamInterface<LoginCase> {};

}  // namespace

TEST_P(LoginTable, AnswersPromptsAndJudgesEachChunk) {
    const LoginCase& c = GetParam();
    Play(c.scenario);
    CIadSocket socket;
    EXPECT_EQ(socket.Login("root", "pelko"), c.result);
    EXPECT_EQ(socket.LastLoginFailure(), c.failure);
    socket.Close();
    // The list has one string for each connection, so this also proves that the login connected
    // once and did not try again.
    EXPECT_EQ(Received(), std::vector<std::string>{c.received});
    // The address did not move on: even a failed row such as TooManyUsers ends at the first
    // device.
    EXPECT_EQ(g_iadAddress, "127.0.0.1");
}

INSTANTIATE_TEST_SUITE_P(Dialogues, LoginTable,
                         ::testing::Values(LoginCase{"HappyPath", R"(
            send "\r\nLogin name:"
            expect "root\r\n"
            send "password:"
            expect "pelko\r\n"
            send "\r\nIAD>")",
                                                     0, "root\r\npelko\r\n", LoginFailure::None},
                                           LoginCase{"BothPromptsInOneChunk", R"(
            send "name:password:"
            expect "root\r\npelko\r\n"
            send "IAD>")",
                                                     0, "root\r\npelko\r\n", LoginFailure::None},
                                           LoginCase{"NameAndPromptInOneChunkLogsInAtOnce", R"(
            send "Login name:\r\nIAD>"
            expect "root\r\n")",
                                                     0, "root\r\n", LoginFailure::None},
                                           LoginCase{"LinuxLogin", R"(
            send "\r\nDebian GNU/Linux 12\r\n\r\nIAD login: "
            expect "root\r\n"
            send "root\r\nPassword: "
            expect "pelko\r\n"
            send "\r\nLast login: Mon Jan  1 10:00:00 from 192.168.100.2 on pts/0\r\nIAD>")",
                                                     0, "root\r\npelko\r\n", LoginFailure::None},
                                           LoginCase{"AlreadyLoggedIn", R"(
            send "name:"
            expect "root\r\n"
            send "password:"
            expect "pelko\r\n"
            send "logined!")",
                                                     -1, "root\r\npelko\r\n", LoginFailure::Busy},
                                           LoginCase{"TooManyUsers", R"(
            send "too many!")",
                                                     -1, "", LoginFailure::Busy},
                                           LoginCase{"BusyWinsOverThePromptInTheSameChunk", R"(
            send "logined!\r\nIAD>")",
                                                     -1, "", LoginFailure::Busy}),
                         RowName);

// Banners that hold a prompt's words, and prompts printed twice: each device logs in, and the
// password goes out once.
INSTANTIATE_TEST_SUITE_P(Banners, LoginTable,
                         ::testing::Values(LoginCase{"DeviceNameAfterThePassword", R"(
            send "\r\nLogin name:"
            expect "root\r\n"
            send "password:"
            expect "pelko\r\n"
            send "\r\nWelcome! Device name: IAD-100\r\nIAD>")",
                                                     0, "root\r\npelko\r\n", LoginFailure::None},
                                           LoginCase{"LastLoginLineThenThePrompt", R"(
            send "\r\nLogin name:"
            expect "root\r\n"
            send "password:"
            expect "pelko\r\n"
            send "\r\nLast login: user name: root from 192.168.100.2\r\n"
            sleep 10ms
            send "IAD>")",
                                                     0, "root\r\npelko\r\n", LoginFailure::None},
                                           LoginCase{"PasswordLineRedrawn", R"(
            send "\r\nLogin name:"
            expect "root\r\n"
            send "password:"
            expect "pelko\r\n"
            send "\rpassword:*****\r\n"
            sleep 10ms
            send "IAD>")",
                                                     0, "root\r\npelko\r\n", LoginFailure::None},
                                           // Both prompts in the first chunk: both answers go
                                           // at once, and the device's own prompt comes after.
                                           LoginCase{"DefaultPasswordInTheBanner", R"(
            send "\r\nWelcome. Default password: see label\r\nLogin name:"
            expect "root\r\npelko\r\n"
            send "password:"
            sleep 10ms
            send "\r\nIAD>")",
                                                     0, "root\r\npelko\r\n", LoginFailure::None},
                                           LoginCase{"PasswordPromptPrintedTwice", R"(
            send "\r\nLogin name:"
            expect "root\r\n"
            send "password:"
            sleep 10ms
            send "\r\npassword:"
            expect "pelko\r\n"
            send "\r\nIAD>")",
                                                     0, "root\r\npelko\r\n", LoginFailure::None}),
                         RowName);

// The factory login from the device's wait for the user name on.
const std::string kFromTheNameAnswer = "\n" + kLoginDialogue.substr(kLoginDialogue.find("expect"));
const std::string kBusyboxStart = R"(send "\xFF\xFD\x01\xFF\xFD\x1F\xFF\xFB\x01\xFF\xFB\x03")";
// WONT ECHO, the window size (WILL NAWS, 512 by 24), DO ECHO, DO SGA.
const std::string kWindowSize = std::string("\xFF\xFB\x1F\xFF\xFA\x1F\x02\x00\x00\x18\xFF\xF0", 12);
const std::string kBusyboxAnswers = "\xFF\xFC\x01" + kWindowSize + "\xFF\xFD\x01\xFF\xFD\x03";

// Telnet's commands come out of the text before the login looks at it, and are answered.
INSTANTIATE_TEST_SUITE_P(
    Telnet, LoginTable,
    ::testing::Values(
        LoginCase{"BusyboxNegotiatesAndPromptsAtOnce", kBusyboxStart + kLoginDialogue, 0,
                  kBusyboxAnswers + kLoginBytes, LoginFailure::None},
        // The login program starts only once every request is answered, and then asks for
        // the window size, and is told it once however often it asks.
        LoginCase{"InetutilsWaitsForItsAnswers", R"(
            send "\xFF\xFB\x25\xFF\xFB\x26\xFF\xFD\x18\xFF\xFD\x20\xFF\xFD\x23\xFF\xFD\x27\xFF\xFD\x24"
            expect "\xFF\xFE\x25\xFF\xFE\x26\xFF\xFC\x18\xFF\xFC\x20\xFF\xFC\x23\xFF\xFC\x27\xFF\xFC\x24"
            send "\xFF\xFD\x1F"
            expect "\xFF\xFB\x1F\xFF\xFA\x1F\x02\x00\x00\x18\xFF\xF0"
            send "\xFF\xFD\x1F")" + kLoginDialogue,
                  0,
                  "\xFF\xFE\x25\xFF\xFE\x26\xFF\xFC\x18\xFF\xFC\x20\xFF\xFC\x23\xFF\xFC\x27"
                  "\xFF\xFC\x24" +
                      kWindowSize + kLoginBytes,
                  LoginFailure::None},
        LoginCase{"NegotiationSplitAtEveryByte",
                  R"(drip "\xFF\xFD\x01\xFF\xFD\x1F\xFF\xFB\x01\xFF\xFB\x03\r\nLogin name:")" +
                      kFromTheNameAnswer,
                  0, kBusyboxAnswers + kLoginBytes, LoginFailure::None},
        LoginCase{"DoubledIacInThePrompts", R"(
            send "\r\n\xFF\xFF Login name:"
            expect "root\r\n"
            send "password:"
            expect "pelko\r\n"
            send "\r\nIAD\xFF\xFF>")",
                  0, kLoginBytes, LoginFailure::None},
        LoginCase{"SubnegotiationInsideThePasswordPrompt", R"(
            send "\r\nLogin name:"
            expect "root\r\n"
            send "pass\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0word:"
            expect "pelko\r\n"
            send "\r\nIAD>")",
                  0, kLoginBytes, LoginFailure::None},
        LoginCase{"CrNulBeforeThePrompt", R"(
            send "\r\0\r\nLogin name:"
            expect "root\r\n"
            send "password:\r\0"
            expect "pelko\r\n"
            send "\r\0\r\nIAD>")",
                  0, kLoginBytes, LoginFailure::None},
        LoginCase{"DoBinaryHoldsAZeroByte",
                  R"(
            send "\xFF\xFD\x00\r\nLogin name:")" +
                      kFromTheNameAnswer,
                  0, std::string("\xFF\xFC\0", 3) + kLoginBytes, LoginFailure::None},
        // A zero byte is no text wherever it comes, even inside a prompt.
        LoginCase{"ZeroBytesAreNoText", R"(
            send "\r\n\0Login name:\0\r\n\0"
            expect "root\r\n"
            send "pass\0word:\0"
            expect "pelko\r\n"
            send "\r\n\0IAD\0>\0")",
                  0, kLoginBytes, LoginFailure::None}),
    RowName);

// The script for the first device decides whether the second is tried at all. The result and the
// failure belong to the whole login, so a row whose second device logs in expects 0 and None
// whatever happened at the first.
struct RefusalCase {
    const char* name;
    std::string first;  // the device at the first address
    int result;
    std::string firstGot;
    const char* secondGot;  // nullptr: the second address is never tried
    LoginFailure failure;
    // Most rows leave this out and get a device that would log in. That makes a wrong fallback
    // visible, because it would turn the expected -1 into 0.
    std::string second = kLoginDialogue;
};

class LoginRefusalTable : public ChannelTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(LoginRefusalTable, RefusedAfterThePasswordOnlyAtAPromptOrAHangUp) {
    const RefusalCase& c = GetParam();
    Play(c.first);
    // The second device plays in every row, also where it must stay untouched; otherwise a login
    // that wrongly moved on could fail there and still look like a refusal.
    Play(c.second, "127.0.0.2");
    CIadSocket socket;
    EXPECT_EQ(socket.Login("root", "pelko"), c.result);
    socket.Close();
    // One entry means one connection: the first address is not tried again after a refusal or a
    // hang-up.
    EXPECT_EQ(Received(0), std::vector<std::string>{c.firstGot});
    if (c.secondGot) {
        EXPECT_EQ(Received(1), std::vector<std::string>{c.secondGot});
    } else {
        // An empty transcript is stricter than checking the bytes received, since a silent
        // connection would have received nothing either.
        EXPECT_TRUE(iads[1]->Transcript().empty()) << "the second address was tried";
    }
    // Read after Close, so closing the socket must leave the reason in place.
    EXPECT_EQ(socket.LastLoginFailure(), c.failure);
}

// Stops just after the device has received the password, the point from which a prompt or a
// hang-up means a refusal. It ends with a line break so that a row can append a bare command such
// as "reset".
const std::string kUpToThePassword = R"(
    send "\r\nLogin name:"
    expect "root\r\n"
    send "password:"
    expect "pelko\r\n"
)";

INSTANTIATE_TEST_SUITE_P(
    Refusals, LoginRefusalTable,
    ::testing::Values(
        RefusalCase{"LoginIncorrectAndAskedAgainAtOnce", kUpToThePassword + R"(
                        send "\r\nLogin incorrect\r\n\r\nLogin name:"
                        silence)",
                    -1, kLoginBytes, nullptr, LoginFailure::Refused},
        RefusalCase{"LoginIncorrectAndAskedAgainTwoSecondsLater", kUpToThePassword + R"(
                        send "\r\nLogin incorrect\r\n"
                        sleep )" + DeviceTime(2000) + R"(
                        send "\r\nLogin name: "
                        silence)",
                    -1, kLoginBytes, nullptr, LoginFailure::Refused},
        RefusalCase{"LoginIncorrectAndHungUp", kUpToThePassword + R"(
                        send "\r\nLogin incorrect\r\n"
                        close)",
                    -1, kLoginBytes, nullptr, LoginFailure::Refused},
        RefusalCase{"ResetAfterThePassword", kUpToThePassword + "reset", -1, kLoginBytes, nullptr,
                    LoginFailure::Refused},
        // The name prompt again instead of the password's: the name is refused at once, no
        // password goes out, and no other address is tried.
        RefusalCase{"NameRefusedAtOnce", R"(
                        send "\r\nLogin name:"
                        expect "root\r\n"
                        send "\r\nUser not exist!\r\n\r\nLogin name:"
                        silence)",
                    -1, "root\r\n", nullptr, LoginFailure::Refused},
        RefusalCase{"LinuxLoginIncorrect",
                    R"(
                        send "\r\nIAD login: "
                        expect "root\r\n"
                        send "root\r\nPassword: "
                        expect "pelko\r\n"
                        send "\r\n"
                        sleep )" +
                        DeviceTime(3000) + R"(
                        send "\r\nLogin incorrect\r\nIAD login: "
                        silence)",
                    -1, kLoginBytes, nullptr, LoginFailure::Refused},
        // Silence after a banner that ends in other words is no refusal: no reply there.
        RefusalCase{"SilentAfterABanner", kUpToThePassword + R"(
                        send "\r\nLast login: user name: root\r\n"
                        silence)",
                    0, kLoginBytes, "root\r\npelko\r\n", LoginFailure::None},
        // Before the password a hang-up sends the login on to the next address, whose
        // telnet starts afresh: its offer of ECHO is answered again.
        RefusalCase{"HungUpBeforeThePasswordAndTheNextAddressNegotiates",
                    R"(
                        send "\xFF\xFB\x01\r\nLogin name:"
                        expect "root\r\n"
                        close)",
                    0, "\xFF\xFD\x01root\r\n", "\xFF\xFD\x01root\r\npelko\r\n", LoginFailure::None,
                    R"(send "\xFF\xFB\x01")" + kLoginDialogue}),
    RowName);

TEST_F(ChannelTest, SilentFirstAddressFallsBackToTheSecond) {
    Play("silence");
    Play(kLoginDialogue, "127.0.0.2");
    CIadSocket socket;
    EXPECT_EQ(socket.Login("root", "pelko"), 0);
    EXPECT_EQ(g_iadAddress, "127.0.0.2");
    socket.Close();
    // One empty string is a connection that got no bytes, which differs from an empty list, where
    // no connection was made.
    EXPECT_EQ(Received(0), std::vector<std::string>{""});
    EXPECT_EQ(Received(1), std::vector<std::string>{kLoginBytes});
    // The silence at the first address leaves no failure behind once the second has logged in.
    EXPECT_EQ(socket.LastLoginFailure(), LoginFailure::None);
}

TEST_F(ChannelTest, BothAddressesSilentGivesNoIadMessage) {
    Play("silence");
    Play("silence", "127.0.0.2");
    CIadSocket socket;
    EXPECT_EQ(socket.Login("root", "pelko"), -1);
    // After a failure at both, the address stays at the last one tried and does not go back to the
    // first.
    EXPECT_EQ(g_iadAddress, "127.0.0.2");
    EXPECT_EQ(socket.LastLoginFailure(), LoginFailure::NoIad);
    socket.Close();
    EXPECT_EQ(Received(0), std::vector<std::string>{""});
    EXPECT_EQ(Received(1), std::vector<std::string>{""});
}

TEST_F(ChannelTest, OpenReachesConfigModeWithPromptsInTheEchoChunks) {
    Play(kLoginDialogue + kConfigModeDialogue);
    EXPECT_EQ(OpenCommandChannel(FactoryLogin()).result, ChannelOpenResult::Opened);
    ASSERT_TRUE(g_iadSocket);
    EXPECT_EQ(Received(), std::vector<std::string>{std::string(kLoginBytes) + kConfigModeBytes});
}

TEST_F(ChannelTest, ConfigModeNeverReachedDropsTheSocket) {
    Play(kLoginDialogue + R"(
        expect "enable\r\n"
        send "enable\r\nIAD#"
        expect "configure terminal\r\n"
        silence)");
    EXPECT_EQ(OpenCommandChannel(FactoryLogin()).result, ChannelOpenResult::SetupFailed);
    EXPECT_FALSE(g_iadSocket);
    EXPECT_EQ(Received(), std::vector<std::string>{std::string(kLoginBytes) +
                                                   "enable\r\nconfigure terminal\r\n"});
}

TEST_F(ChannelTest, ResetWhileWaitingForConfigModeStopsTheWait) {
    Play(kLoginDialogue + R"(
        expect "enable\r\n"
        reset)");
    // Uses its own socket instead of OpenCommandChannel, so that EnterConfigMode can be called by
    // itself and its result seen directly.
    CIadSocket socket;
    ASSERT_EQ(socket.Login("root", "pelko"), 0);
    EXPECT_EQ(socket.EnterConfigMode(), -1);
    // The recorded error is the reset itself, which shows that the connection's end stopped the
    // wait and not a time limit.
    EXPECT_EQ(CAsyncSocket::LastSocketError(), ECONNRESET);
}

TEST_F(ChannelTest, FailedLoginLeavesNoSocketAndARetryStartsAfresh) {
    Play(R"(
        send "too many!"
        connection
        )" +
         kLoginDialogue + kConfigModeDialogue);
    const ChannelOpening busy = OpenCommandChannel(FactoryLogin());
    EXPECT_EQ(busy.result, ChannelOpenResult::LoginFailed);
    EXPECT_EQ(busy.login, LoginFailure::Busy);
    EXPECT_FALSE(g_iadSocket);
    EXPECT_EQ(OpenCommandChannel(FactoryLogin()).result, ChannelOpenResult::Opened);
    EXPECT_EQ(Received(),
              (std::vector<std::string>{"", std::string(kLoginBytes) + kConfigModeBytes}));
}

TEST_F(ChannelTest, NoSocketForTheLoginIsAFailedLogin) {
    Play(kLoginDialogue);
    // The undefined-behaviour sanitizer checks an object's type through a pipe the first time
    // it meets the type; met once here, its check needs no descriptor under the limit below.
    CIadSocket().Close();
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    rlimit none = saved;
    none.rlim_cur = 0;  // every new descriptor fails
    setrlimit(RLIMIT_NOFILE, &none);
    const ChannelOpening opened = OpenCommandChannel(FactoryLogin());
    setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_EQ(opened.result, ChannelOpenResult::LoginFailed);
    EXPECT_EQ(opened.login, LoginFailure::NoSocket);
    EXPECT_FALSE(g_iadSocket);
}

TEST_F(ChannelTest, ResyncAfterTheIadClosedFailsWithoutSending) {
    Play(kLoginDialogue + kConfigModeDialogue + R"(
        send "\r\nIAD(config)#"
        close)");
    ASSERT_EQ(OpenCommandChannel(FactoryLogin()).result, ChannelOpenResult::Opened);
    ASSERT_TRUE(WaitForIadClose());  // its bytes still unread
    EXPECT_EQ(g_iadSocket->Resync(), -1);
    EXPECT_EQ(g_peerClosed, 1);
    EXPECT_EQ(Received(), std::vector<std::string>{std::string(kLoginBytes) + kConfigModeBytes});
}

TEST_F(ChannelTest, ResyncFindsThePromptAndReloginOpensANewConnection) {
    Play(kLoginDialogue + kConfigModeDialogue + R"(
        expect "\r\n"
        send "\r\nIAD(config)#"
        connection
        )" +
         kLoginDialogue + R"(
        expect "enable\r\n"
        send "enable\r\nIAD#"
        expect "configure terminal\r\n"
        send "configure terminal\r\nIAD(config)#")");
    ASSERT_EQ(OpenCommandChannel(FactoryLogin()).result, ChannelOpenResult::Opened);
    EXPECT_EQ(g_iadSocket->Resync(), 0);
    EXPECT_EQ(g_iadSocket->Relogin("root", "pelko"), 0);
    EXPECT_EQ(Received(), (std::vector<std::string>{
                              std::string(kLoginBytes) + kConfigModeBytes + "\r\n",
                              std::string(kLoginBytes) + "enable\r\nconfigure terminal\r\n"}));
}
