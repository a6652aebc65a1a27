// The record of the dialogue, end to end: the real channel against the fake IAD, the
// transcript observer registered as a front end registers it.
#include "channel/dialogue_transcript.h"

#include <regex>

#include "channel/config_sequence.h"
#include "channel_fixture.h"

namespace {

class TranscriptTest : public ChannelTest {
  protected:
    void SetUp() override {
        ChannelTest::SetUp();
        transcript = std::make_unique<DialogueTranscript>(
            [this](const std::string& line) { lines.push_back(line); });
        registration = std::make_unique<ScopedChannelObserver>(*transcript);
    }
    void TearDown() override {
        registration.reset();
        transcript.reset();
        ChannelTest::TearDown();
    }

    // The lines without their times, and with every wait's length as N.
    std::vector<std::string> Untimed() {
        transcript->Flush();
        std::vector<std::string> out;
        for (const std::string& line : lines) {
            if (line.rfind("tarnvex-mini: the dialogue with the IAD from ", 0) == 0)
                continue;  // the heading
            std::string text = line.substr(line.find(" ms  ") + 5);
            out.push_back(std::regex_replace(text, std::regex("after [0-9]+ ms"), "after N ms"));
        }
        return out;
    }

    std::string All() {
        std::string all;
        for (const std::string& line : Untimed())
            all += line + "\n";
        return all;
    }

    std::vector<std::string> lines;
    std::unique_ptr<DialogueTranscript> transcript;
    std::unique_ptr<ScopedChannelObserver> registration;
};

}  // namespace

TEST_F(TranscriptTest, EveryEventOfALoginInItsOrderWithTelnetSpelledOut) {
    Play(R"(
        send "\xFF\xFD\x18\xFF\xFB\x01\r\nLogin name:"
        expect "root\r\n"
        send "password:"
        expect "pelko\r\n"
        send "\r\nIAD>")");
    CIadSocket socket;
    ASSERT_EQ(socket.Login("root", "pelko"), 0);
    const std::string port = std::to_string(ChannelSeam().port);
    EXPECT_EQ(Untimed(), (std::vector<std::string>{
                             "attempt 1: connecting to 127.0.0.1:" + port,
                             "connected",
                             R"(<  <IAC DO TTYPE><IAC WILL ECHO>"\r\nLogin name:")",
                             ">  <IAC WONT TTYPE><IAC DO ECHO>",
                             R"(>  "root")",
                             R"(>  "\r\n")",
                             R"(<  "password:")",
                             R"(>  "****")",
                             R"(>  "\r\n")",
                             R"(<  "\r\nIAD>")",
                             "wait for the login prompts: found after N ms",
                             "attempt 1 at 127.0.0.1: logged in, the logged-in prompt came",
                         }));
}

TEST_F(TranscriptTest, AFailedLoginSaysWhyAtEachAddress) {
    Play(R"(
        send "\xFF\xFB\x25\xFF\xFD\x18"
        silence)");
    Play(R"(
        send "Welcome\r\n\xFF\x01"
        silence)",
         "127.0.0.2");
    CIadSocket socket;
    EXPECT_EQ(socket.Login("root", "pelko"), -1);
    const std::string all = All();
    EXPECT_NE(all.find("<  <IAC WILL AUTHENTICATION><IAC DO TTYPE>\n"
                       ">  <IAC DONT AUTHENTICATION><IAC WONT TTYPE>\n"
                       "wait for the login prompts: silence after N ms\n"
                       "attempt 1 at 127.0.0.1: no login here, answered only with telnet "
                       "negotiation\n"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("<  \"Welcome\\r\\n\"<IAC 1>\n"), std::string::npos) << all;
    EXPECT_NE(all.find("attempt 2 at 127.0.0.2: no login here, answered with text but no login "
                       "prompt: \"Welcome\\r\\n\"\n"),
              std::string::npos)
        << all;
}

TEST_F(TranscriptTest, PasswordsAndTheirEchoesAreNeverWritten) {
    // The device echoes every line, the login password too, in pieces of three bytes.
    Play(R"(
        send "\r\nLogin name:"
        echo on
        expect "root\r\n"
        send "password:"
        expect "p4ss-w0rd\r\n"
        send "\r\nIAD>"
        expect "enable\r\n"
        send "IAD#"
        expect "configure terminal\r\n"
        send "IAD(config)#"
        expect "undo alarm output all\r\n"
        send "IAD(config)#"
        expect "\r\n"
        send "IAD(config)#"
        echo off
        expect "pppoe username alice@isp password s3cr3t-pppoe\r\n"
        drip 1ms 3 "\r\npppoe username alice@isp password s3cr3t-pppoe\r\nIAD(config)#"
        expect "ipaddress pppoe\r\n"
        send "\r\nipaddress pppoe\r\nContinue?[Y|N]:"
        expect "y\r\n"
        send "y\r\nNetwork status changed,please wait...system will be resarted")");
    const LoginAccount login{"root", "p4ss-w0rd"};
    const WanConfig config{
        .mode = "pppoe", .pppoeUser = "alice@isp", .pppoePassword = "s3cr3t-pppoe"};
    ASSERT_EQ(OpenCommandChannel(login).result, ChannelOpenResult::Opened);
    EXPECT_EQ(RunConfigurationSequence(*g_iadSocket, config, login, {}).outcome,
              SequenceOutcome::Succeeded);
    const std::string all = All();
    EXPECT_EQ(all.find("p4ss"), std::string::npos) << all;
    EXPECT_EQ(all.find("s3cr3t"), std::string::npos) << all;
    EXPECT_NE(all.find(R"(>  "pppoe username alice@isp password ****")"), std::string::npos) << all;
    // The echo shows all but the password, even where the reads cut the password apart.
    std::string echoed;
    for (const std::string& line : Untimed())
        if (line.rfind("<  ", 0) == 0)
            echoed += std::regex_replace(line.substr(3), std::regex("\"\"|\""), "");
    EXPECT_NE(echoed.find("pppoe username alice@isp password ****\\r\\nIAD(config)#"),
              std::string::npos)
        << echoed;
    EXPECT_NE(echoed.find("****\\r\\n\\r\\nIAD>"), std::string::npos) << echoed;
}

// A line editor at 80 columns breaks the echo of the PPPoE line inside the password (whether
// its prompt came before the echo or not): the password is masked across the break, and the
// telnet answers name the window size told.
TEST_F(TranscriptTest, APasswordBrokenByALineEditorIsMaskedWhole) {
    const std::string password = "s3cr3t-" + std::string(47, 'q') + "TAIL99";
    Play(R"(
        send "\xFF\xFD\x1F")" +
         kLoginDialogue + kConfigModeDialogue + R"(
        wrap 80
        echo on
        expect 60s "\r\n"
        send "IAD(config)#"
        expect "\r\n"
        send "IAD(config)#"
        expect "TAIL99\r\n"
        send "IAD(config)#"
        expect "\r\n"
        send "IAD(config)#"
        expect "ipaddress pppoe\r\n"
        send "[Y|N]:"
        expect "y\r\n"
        send "Network status changed,please wait...system will be resarted")");
    const LoginAccount login{"root", "pelko"};
    const WanConfig config{.mode = "pppoe", .pppoeUser = "alice@isp", .pppoePassword = password};
    ASSERT_EQ(OpenCommandChannel(login).result, ChannelOpenResult::Opened);
    EXPECT_EQ(RunConfigurationSequence(*g_iadSocket, config, login, {}).outcome,
              SequenceOutcome::Succeeded);
    const std::string all = All();
    EXPECT_NE(all.find(">  <IAC WILL NAWS><IAC SB NAWS 02 00 00 18 IAC SE>\n"), std::string::npos)
        << all;
    EXPECT_EQ(all.find("s3cr3t"), std::string::npos) << all;
    EXPECT_EQ(all.find("TAIL99"), std::string::npos) << all;
    EXPECT_EQ(all.find("qqq"), std::string::npos) << all;
    std::string echoed;
    for (const std::string& line : Untimed())
        if (line.rfind("<  ", 0) == 0)
            echoed += std::regex_replace(line.substr(3), std::regex("\"\"|\""), "");
    EXPECT_NE(echoed.find("pppoe username alice@isp password ****\\r\\nIAD(config)#"),
              std::string::npos)
        << echoed;
}

TEST(TranscriptBytes, EscapesEveryByteAndMasksTheSpans) {
    const SecretSpan secret{4, 3};
    EXPECT_EQ(TranscriptBytes("ab\"\\\r\n\t\x01\xC4\xE3"), R"("ab\"\\\r\n\t\x01\xC4\xE3")");
    EXPECT_EQ(TranscriptBytes("pw: abc!", {&secret, 1}), R"("pw: ****!")");
    EXPECT_EQ(TranscriptBytes(""), R"("")");
}
