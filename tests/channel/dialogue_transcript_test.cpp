// The record of the dialogue, end to end: the real channel against the fake IAD, the
// transcript observer registered as a front end registers it.
#include "channel/dialogue_transcript.h"

#include <regex>

#include "channel/config_sequence.h"
#include "channel_fixture.h"

namespace {

// Registers a transcript as a channel observer for the length of a test and gathers the lines it
// hands over. Tests compare those lines through Untimed or All, since the times in them differ
// from run to run.
class TranscriptTest : public ChannelTest {
  protected:
    void SetUp() override {
        ChannelTest::SetUp();
        transcript = std::make_unique<DialogueTranscript>(
            [this](const std::string& line) { lines.push_back(line); });
        registration = std::make_unique<ScopedChannelObserver>(*transcript);
    }
    void TearDown() override {
        // The registration refers to the transcript, so it has to go first; otherwise the channel
        // could still report to a destroyed observer.
        registration.reset();
        transcript.reset();
        ChannelTest::TearDown();
    }

    // The lines without their times, and with every wait's length as N.
    std::vector<std::string> Untimed() {
        // Flushing first brings anything the transcript still holds back into `lines`.
        transcript->Flush();
        std::vector<std::string> out;
        for (const std::string& line : lines) {
            if (line.rfind("tarnvex-mini: the dialogue with the IAD from ", 0) == 0)
                continue;  // the heading
            // The marker ` ms  ` is five characters long, so adding 5 lands on the text after the
            // time. Every line but the heading must contain it. The first match is the one wanted,
            // because a wait's own length may follow later in the line.
            std::string text = line.substr(line.find(" ms  ") + 5);
            out.push_back(std::regex_replace(text, std::regex("after [0-9]+ ms"), "after N ms"));
        }
        return out;
    }

    // Ends each line with a newline, so that one search can check several neighbouring lines and
    // their order.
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

// Telnet commands and text that arrive together share one line, with the commands spelled out
// ahead of the quoted text. A login line is sent as two writes, the text and its line end, hence
// two entries for each. The five-letter password appears as four stars, so the mask does not give
// away its length.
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

// Login tries the two addresses in turn and returns -1 once both have failed. The first device
// sends nothing but negotiation and the second sends text without a login prompt, and the
// transcript must tell these apart. The byte 1 after IAC has no command name, so it is written as
// a number, outside the quotes.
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
    // A span is a start and a length: 4 and 3 cover `abc` in `pw: abc!`. The three bytes come out
    // as four stars, and the `!` after them is kept.
    const SecretSpan secret{4, 3};
    EXPECT_EQ(TranscriptBytes("ab\"\\\r\n\t\x01\xC4\xE3"), R"("ab\"\\\r\n\t\x01\xC4\xE3")");
    EXPECT_EQ(TranscriptBytes("pw: abc!", {&secret, 1}), R"("pw: ****!")");
    // Empty input still gives a pair of quotes, not an empty string.
    EXPECT_EQ(TranscriptBytes(""), R"("")");
}

namespace {

TelnetPiece DataPiece(std::string bytes) {
    return {TelnetPiece::Kind::Data, std::move(bytes)};
}

// The observer alone, fed as the channel feeds it: every line it writes, and their bytes.
struct Recorded {
    std::vector<std::string> lines;
    size_t bytes = 0;
    DialogueTranscript transcript{[this](const std::string& line) {
        lines.push_back(line);
        bytes += line.size() + 1;
    }};

    void Receive(std::vector<TelnetPiece> pieces) { transcript.Received(pieces); }
    std::string All() const {
        std::string all;
        for (const std::string& line : lines)
            all += line + "\n";
        return all;
    }
};

}  // namespace

// A device that floods the channel, with text or with commands that carry none, costs the
// record its first and last megabyte and one line that says what went between.
TEST(TranscriptBounds, AFloodKeepsTheFirstAndLastMegabyteAndSaysWhatWasLeftOut) {
    struct Flood {
        const char* name;
        std::vector<TelnetPiece> read;  // one read, sent again and again
    };
    TelnetPiece nop{TelnetPiece::Kind::Command, {}, 241};
    const Flood floods[] = {{"text", {DataPiece(std::string(1024, 'a'))}},
                            {"IAC NOP", std::vector<TelnetPiece>(512, nop)}};
    for (const Flood& flood : floods) {
        Recorded record;
        const SecretSpan secret{0, 5};
        record.transcript.Sent("pelko", {&secret, 1});
        record.Receive({DataPiece("pelko\r\n")});
        const int reads = 20'000;  // 20 MB of either
        for (int i = 0; i < reads; ++i) {
            record.Receive(flood.read);
            // Nothing waits in memory beyond what the bounds allow.
            ASSERT_LE(record.transcript.HeldBytes(), DialogueTranscript::kTailBytes + 8192)
                << flood.name;
        }
        record.Receive({DataPiece("the end\r\n")});
        record.transcript.WaitEnded("the login prompts", WaitEnd::Silent, 5000, 0);
        record.transcript.Flush();
        const std::string all = record.All();
        EXPECT_LE(record.bytes,
                  DialogueTranscript::kHeadBytes + DialogueTranscript::kTailBytes + 16384)
            << flood.name;
        EXPECT_EQ(all.find("pelko"), std::string::npos) << flood.name;
        EXPECT_NE(all.find(R"(<  "****\r\n")"), std::string::npos) << flood.name;
        EXPECT_NE(all.find(R"(<  "the end\r\n")"), std::string::npos) << flood.name;
        EXPECT_NE(all.find("wait for the login prompts: silence after 5000 ms"), std::string::npos)
            << flood.name;
        size_t gaps = 0;
        for (const std::string& line : record.lines) {
            if (line.find("left out here: ") == std::string::npos)
                continue;
            ++gaps;
            // Every read is 1024 bytes of the device's; the lines left out are whole reads.
            const std::regex said(R"(left out here: (\d+) lines of (\d+) bytes, with (\d+) bytes)");
            std::smatch m;
            ASSERT_TRUE(std::regex_search(line, m, said)) << line;
            const size_t lines = std::stoul(m[1]);
            EXPECT_EQ(std::stoul(m[3]), lines * 1024) << flood.name;
            EXPECT_GT(lines, static_cast<size_t>(reads) / 2) << flood.name;
        }
        EXPECT_EQ(gaps, 1u) << flood.name;
    }
}

// After a line with a password the device's reads are held until its echo comes, but not
// without end: what goes out early is masked wherever the echo may begin, so an echo cut
// apart by that still shows no byte of the password.
TEST(TranscriptBounds, AnEchoLateAndCutByTheHoldIsStillMasked) {
    Recorded record;
    const SecretSpan secret{0, 9};
    record.transcript.Sent("p4ss-w0rd", {&secret, 1});
    size_t sent = 0;
    while (sent + 1024 < DialogueTranscript::kHeldBytes) {
        record.Receive({DataPiece(std::string(1024, '.'))});
        sent += 1024;
    }
    const size_t before = record.lines.size();
    // This read passes the bound; the echo's first half ends it, its second half follows.
    record.Receive({DataPiece(std::string(DialogueTranscript::kHeldBytes - sent, '.') + "p4ss")});
    EXPECT_GT(record.lines.size(), before) << "the hold did not end at its bound";
    record.Receive({DataPiece("-w0rd\r\nIAD>")});
    record.transcript.WaitEnded("the login prompts", WaitEnd::Found, 10, 0);
    const std::string all = record.All();
    EXPECT_EQ(all.find("p4ss"), std::string::npos) << all.substr(all.size() - 300);
    EXPECT_EQ(all.find("w0rd"), std::string::npos) << all.substr(all.size() - 300);
    EXPECT_NE(all.find(R"(...****")"), std::string::npos) << all.substr(all.size() - 300);
    EXPECT_NE(all.find(R"(<  "****\r\nIAD>")"), std::string::npos) << all.substr(all.size() - 300);
}

TEST(KeptLines, WritesTheHeadAsItComesAndTheTailWhenSettled) {
    std::vector<std::string> out;
    KeptLines kept([&](const std::string& line) { out.push_back(line); }, 10, 8);
    const auto describe = [](const KeptLines::LeftOut& o) {
        return "gap " + std::to_string(o.lines) + " " + std::to_string(o.bytes) + " " +
               std::to_string(o.deviceBytes);
    };
    kept.Add("aaaa", 4);  // 5 bytes with its line end
    kept.Add("bbbb", 4);  // the head is full at 10
    kept.Add("c", 1);     // held from here on
    EXPECT_EQ(out, (std::vector<std::string>{"aaaa", "bbbb"}));
    kept.Add("dd", 2);
    kept.Add("eeeeee", 6);  // c and dd make room for it
    EXPECT_EQ(kept.HeldBytes(), 7u);
    kept.Settle(describe);
    EXPECT_EQ(out, (std::vector<std::string>{"aaaa", "bbbb", "gap 2 5 3", "eeeeee"}));
    // Held again after settling, and a line longer than the tail is kept whole.
    kept.Add("a line longer than the tail", 1);
    kept.Settle(describe);
    EXPECT_EQ(out.back(), "a line longer than the tail");
    EXPECT_EQ(out.size(), 5u);
}
