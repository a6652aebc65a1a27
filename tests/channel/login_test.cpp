#include <sys/resource.h>

#include "channel/command_channel.h"
#include "channel_fixture.h"

namespace {

const QString kBusy = "  寬頻電話連接器正被管理中，請退出其他管理方式後重試  ";
const QString kNoIad = "  未發現可用的寬頻電話連接器，請確認連接後重試  ";

struct LoginCase {
    const char* name;
    const char* scenario;
    int result;
    const char* received;
    const QString* message;  // nullptr: none
};

void PrintTo(const LoginCase& c, std::ostream* os) {
    *os << c.name;
}

class LoginTable : public ChannelTest, public ::testing::WithParamInterface<LoginCase> {};

}  // namespace

TEST_P(LoginTable, AnswersPromptsAndJudgesEachChunk) {
    const LoginCase& c = GetParam();
    Play(c.scenario);
    CIadSocket socket;
    EXPECT_EQ(socket.Login("root", "pelko"), c.result);
    socket.Close();
    EXPECT_EQ(Received(), std::vector<std::string>{c.received});
    if (c.message) {
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, *c.message);
        EXPECT_EQ(messages[0].button, "確定");
        EXPECT_EQ(messages[0].caption, "ERROR");
    } else {
        EXPECT_TRUE(messages.empty());
    }
    EXPECT_EQ(g_iadAddress, "127.0.0.1");
}

INSTANTIATE_TEST_SUITE_P(Dialogues, LoginTable,
                         ::testing::Values(LoginCase{"HappyPath", R"(
            send "\r\nLogin name:"
            expect "root\r\n"
            send "password:"
            expect "pelko\r\n"
            send "\r\nIAD>")",
                                                     0, "root\r\npelko\r\n", nullptr},
                                           LoginCase{"BothPromptsInOneChunk", R"(
            send "name:password:"
            expect "root\r\npelko\r\n"
            send "IAD>")",
                                                     0, "root\r\npelko\r\n", nullptr},
                                           LoginCase{"NameAndPromptInOneChunkLogsInAtOnce", R"(
            send "Login name:\r\nIAD>"
            expect "root\r\n")",
                                                     0, "root\r\n", nullptr},
                                           LoginCase{"RepeatedPromptIsAnsweredEveryTime", R"(
            send "name:"
            expect "root\r\n"
            send "name:"
            expect "root\r\n"
            send "name:"
            expect "root\r\n"
            send "password:"
            expect "pelko\r\n"
            send ">")",
                                                     0, "root\r\nroot\r\nroot\r\npelko\r\n",
                                                     nullptr},
                                           LoginCase{"AlreadyLoggedIn", R"(
            send "name:"
            expect "root\r\n"
            send "password:"
            expect "pelko\r\n"
            send "logined!")",
                                                     -1, "root\r\npelko\r\n", &kBusy},
                                           LoginCase{"TooManyUsers", R"(
            send "too many!")",
                                                     -1, "", &kBusy},
                                           LoginCase{"RefusalWinsOverThePromptInTheSameChunk", R"(
            send "logined!\r\nIAD>")",
                                                     -1, "", &kBusy}),
                         [](const auto& info) { return info.param.name; });

TEST_F(ChannelTest, SilentFirstAddressFallsBackToTheSecond) {
    Play("silence");
    Play(kLoginDialogue, "127.0.0.2");
    CIadSocket socket;
    EXPECT_EQ(socket.Login("root", "pelko"), 0);
    EXPECT_EQ(g_iadAddress, "127.0.0.2");
    socket.Close();
    EXPECT_EQ(Received(0), std::vector<std::string>{""});
    EXPECT_EQ(Received(1), std::vector<std::string>{kLoginBytes});
    EXPECT_TRUE(messages.empty());
}

TEST_F(ChannelTest, BothAddressesSilentGivesNoIadMessage) {
    Play("silence");
    Play("silence", "127.0.0.2");
    CIadSocket socket;
    EXPECT_EQ(socket.Login("root", "pelko"), -1);
    EXPECT_EQ(g_iadAddress, "127.0.0.2");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, kNoIad);
    socket.Close();
    EXPECT_EQ(Received(0), std::vector<std::string>{""});
    EXPECT_EQ(Received(1), std::vector<std::string>{""});
}

TEST_F(ChannelTest, OpenReachesConfigModeWithPromptsInTheEchoChunks) {
    Play(kLoginDialogue + kConfigModeDialogue);
    EXPECT_EQ(OpenCommandChannel(), ChannelOpenResult::Opened);
    ASSERT_TRUE(g_iadSocket);
    EXPECT_EQ(Received(), std::vector<std::string>{std::string(kLoginBytes) + kConfigModeBytes});
}

TEST_F(ChannelTest, ConfigModeNeverReachedDropsTheSocket) {
    Play(kLoginDialogue + R"(
        expect "enable\r\n"
        send "enable\r\nIAD#"
        expect "configure terminal\r\n"
        silence)");
    EXPECT_EQ(OpenCommandChannel(), ChannelOpenResult::SetupFailed);
    EXPECT_FALSE(g_iadSocket);
    EXPECT_EQ(Received(), std::vector<std::string>{std::string(kLoginBytes) +
                                                   "enable\r\nconfigure terminal\r\n"});
}

TEST_F(ChannelTest, ResetWhileWaitingForConfigModeStopsTheWait) {
    Play(kLoginDialogue + R"(
        expect "enable\r\n"
        reset)");
    CIadSocket socket;
    ASSERT_EQ(socket.Login("root", "pelko"), 0);
    EXPECT_EQ(socket.EnterConfigMode(), -1);
    EXPECT_EQ(CAsyncSocket::LastSocketError(), ECONNRESET);
}

TEST_F(ChannelTest, FailedLoginLeavesNoSocketAndARetryStartsAfresh) {
    Play(R"(
        send "too many!"
        connection
        )" +
         kLoginDialogue + kConfigModeDialogue);
    EXPECT_EQ(OpenCommandChannel(), ChannelOpenResult::LoginFailed);
    EXPECT_FALSE(g_iadSocket);
    EXPECT_EQ(OpenCommandChannel(), ChannelOpenResult::Opened);
    EXPECT_EQ(Received(),
              (std::vector<std::string>{"", std::string(kLoginBytes) + kConfigModeBytes}));
}

TEST_F(ChannelTest, NoSocketForTheLoginShowsTheSystemErrorBox) {
    Play(kLoginDialogue);
    // The undefined-behaviour sanitizer checks an object's type through a pipe the first time
    // it meets the type; met once here, its check needs no descriptor under the limit below.
    CIadSocket().Close();
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    rlimit none = saved;
    none.rlim_cur = 0;  // every new descriptor fails
    setrlimit(RLIMIT_NOFILE, &none);
    ChannelOpenResult result = OpenCommandChannel();
    setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_EQ(result, ChannelOpenResult::LoginFailed);
    EXPECT_FALSE(g_iadSocket);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].text, "System error,please try again!");
    EXPECT_EQ(boxes[0].icon, SystemMessageIcon::Error);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ChannelTest, ResyncAfterTheIadClosedFailsWithoutSending) {
    Play(kLoginDialogue + kConfigModeDialogue + R"(
        send "\r\nIAD(config)#"
        close)");
    ASSERT_EQ(OpenCommandChannel(), ChannelOpenResult::Opened);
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
    ASSERT_EQ(OpenCommandChannel(), ChannelOpenResult::Opened);
    EXPECT_EQ(g_iadSocket->Resync(), 0);
    EXPECT_EQ(g_iadSocket->Relogin("root", "pelko"), 0);
    EXPECT_EQ(Received(), (std::vector<std::string>{
                              std::string(kLoginBytes) + kConfigModeBytes + "\r\n",
                              std::string(kLoginBytes) + "enable\r\nconfigure terminal\r\n"}));
}
