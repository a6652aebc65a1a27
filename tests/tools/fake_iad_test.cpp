// The fake IAD on loopback, driven by a plain POSIX client: what the client receives and what
// the fake records must both be exact.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "named_rows.h"
#include "tests/tools/posix_client.h"
#include "tools/fake_iad/fake_iad.h"

namespace {

using namespace std::string_literals;
using namespace std::chrono_literals;
using End = PosixClient::End;
using fakeiad::FakeIad;

// Parses the scenario and starts a fake on it. The checks are EXPECTs because an ASSERT can only
// return from a void function, so a bad scenario marks the case as failed but the caller still
// gets an object, not null.
std::unique_ptr<FakeIad> StartFake(const std::string& scenario) {
    std::string error;
    auto parsed = fakeiad::ParseScenario(scenario, &error);
    EXPECT_TRUE(parsed) << error;
    // With a scenario that did not parse, an empty one takes its place. Dereferencing the missing
    // value here would be undefined behaviour and could hide the parse error reported above.
    auto iad = std::make_unique<FakeIad>(parsed.value_or(fakeiad::Scenario{}));
    EXPECT_TRUE(iad->Start(&error)) << error;
    return iad;
}

// Polls until `ready` holds or ten seconds have passed.
bool Eventually(const std::function<bool()>& ready) {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!ready()) {
        // The deadline is looked at only after `ready` has said no, so `ready` is asked at least
        // once. The ten seconds do not interrupt a `ready` that itself blocks.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// One step of the client's side. `bytes` is the text to wait for with Await and the text to send
// with Send; ReadToEnd does not use it, so the cases give an empty string there.
struct Action {
    enum Kind { Await, Send, ReadToEnd } kind;
    std::string bytes;
};

// One scenario with the client's steps against it and the outcome expected on both sides. Bytes
// are compared whole, so a missing, extra or reordered byte on either side fails the case.
struct DialogueCase {
    const char* name;
    const char* scenario;
    std::vector<Action> actions;
    std::string clientGot;  // everything the client read
    std::string iadGot;     // everything the fake recorded
    End end;                // how the stream ended for the client (Open: it did not)
    // True where the script leaves the connection open and the client's own close ends it; false
    // where the script's close or reset ended it first.
    bool closedByPeer;
    // The fewest reads the client may have needed. The drip cases raise it to prove that the text
    // really came in pieces: joined together, the bytes would look the same as from a plain send.
    int minReads = 1;
};

using named_rows::PrintTo;

class DialogueTest : public ::testing::TestWithParam<DialogueCase> {};

// Plays the steps in order, closes the client, waits for the fake to finish and only then
// compares. The transcript is read after WaitDone so that late bytes and the end of the connection
// are already in it.
TEST_P(DialogueTest, BothSidesSeeExactBytes) {
    const auto& tc = GetParam();
    auto iad = StartFake(tc.scenario);
    PosixClient client;
    ASSERT_EQ(client.Connect("127.0.0.1", iad->Port()), 0);
    for (const auto& a : tc.actions) {
        switch (a.kind) {
            case Action::Await:
                // A failed wait ends the case at once, since the later steps depend on this text.
                // The message shows what had come instead, escaped so that control bytes can be
                // read.
                ASSERT_TRUE(client.Await(a.bytes)) << fakeiad::EscapeBytes(client.received);
                break;
            case Action::Send:
                ASSERT_TRUE(client.Send(a.bytes));
                break;
            case Action::ReadToEnd:
                client.ReadToEnd();
                break;
        }
    }
    // Compared before the test closes its own side, so it tells how the stream stood when the
    // steps ended: Open when the script had left it up.
    EXPECT_EQ(client.end, tc.end);
    // Must come before WaitDone: a script that ends without closing leaves the connection up, and
    // the fake is not done while a connection is open.
    client.Close();
    ASSERT_TRUE(iad->WaitDone(10s));
    EXPECT_EQ(client.received, tc.clientGot);
    EXPECT_GE(client.reads, tc.minReads);
    auto logs = iad->Transcript();
    // An ASSERT, because the lines below index the first entry. It also shows that the one client
    // made one connection.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].received, tc.iadGot);
    EXPECT_EQ(logs[0].closedByPeer, tc.closedByPeer);
    EXPECT_EQ(logs[0].localAddress, "127.0.0.1");
    EXPECT_EQ(logs[0].localPort, iad->Port());
    EXPECT_TRUE(iad->Failures().empty()) << ::testing::PrintToString(iad->Failures());
}

// Literals holding NUL bytes carry the `s` suffix: a plain literal turned into std::string stops
// at the first NUL, so "IAD>\0" would lose its fifth byte. In the three-byte drip the prompt is 13
// bytes, sent as 3+3+3+3+1, hence at least 5 reads. In the wrap case the 12 columns of
// "IAD(config)#" and the digits 1 to 8 fill 20 columns, so the mark comes after the 8 and the
// other twelve digits follow it.
INSTANTIATE_TEST_SUITE_P(
    FakeIad, DialogueTest,
    ::testing::Values(
        // Echo is switched off before the password prompt; bytes after the script ends are
        // still recorded.
        DialogueCase{"LoginWithEcho",
                     R"(send "\r\nLogin name:"
                        echo on
                        expect "root\r\n"
                        echo off
                        send "password:"
                        expect "pelko\r\n"
                        send "\r\nIAD>")",
                     {{Action::Await, "name:"},
                      {Action::Send, "root\r\n"},
                      {Action::Await, "password:"},
                      {Action::Send, "pelko\r\n"},
                      {Action::Await, "IAD>"},
                      {Action::Send, "enable\r\n"}},
                     "\r\nLogin name:root\r\npassword:\r\nIAD>",
                     "root\r\npelko\r\nenable\r\n",
                     End::Open,
                     true},
        DialogueCase{"TelnetCommandsAndNulBytesThenReset",
                     R"(send "\xFF\xFB\x01\xFF\xFB\x03\0IAD>\0"
                        expect "\xFF\xFD\x01\0"
                        reset)",
                     {{Action::Await, "IAD>\0"s},
                      {Action::Send, "\xFF\xFD\x01\0"s},
                      {Action::ReadToEnd, ""}},
                     "\xFF\xFB\x01\xFF\xFB\x03\0IAD>\0"s,
                     "\xFF\xFD\x01\0"s,
                     End::Reset,
                     false},
        DialogueCase{"DripSplitsAMarkerAcrossReads",
                     R"(drip 2ms "\r\nIAD(config)#"
                        close)",
                     {{Action::ReadToEnd, ""}},
                     "\r\nIAD(config)#",
                     "",
                     End::Eof,
                     false,
                     3},
        DialogueCase{"DripInPiecesOfThreeBytes",
                     R"(drip 20ms 3 "\r\nLogin name:"
                        close)",
                     {{Action::ReadToEnd, ""}},
                     "\r\nLogin name:",
                     "",
                     End::Eof,
                     false,
                     5},
        // The client's last bytes and its close may be read together; they still meet the
        // expects.
        DialogueCase{"LastBytesComeWithTheClose",
                     R"(send "name:"
                        expect "root\r\n"
                        send "password:"
                        expect "pelko\r\n")",
                     {{Action::Await, "name:"}, {Action::Send, "root\r\npelko\r\n"}},
                     "name:",
                     "root\r\npelko\r\n",
                     End::Open,
                     true},
        // The login directive: the name echoed when echo is on, the password never; a line
        // ended by a bare CR, as a telnet daemon hands it on, is a line too.
        DialogueCase{"LoginDirective",
                     R"(echo on
                        login "root" "pelko"
                        expect "enable\r")",
                     {{Action::Await, "name:"},
                      {Action::Send, "root\r\n"},
                      {Action::Await, "password:"},
                      {Action::Send, "pelko\r"},
                      {Action::Await, "IAD>"},
                      {Action::Send, "enable\r"},
                      {Action::Await, "enable\r"}},
                     "\r\nLogin name:root\r\npassword:\r\nIAD>enable\r",
                     "root\r\npelko\renable\r",
                     End::Open,
                     true},
        DialogueCase{"LinuxPrompts",
                     R"(prompts "\r\nIAD login: " "Password: "
                        login "root" "pelko")",
                     {{Action::Await, "login: "},
                      {Action::Send, "root\r\n"},
                      {Action::Await, "Password: "},
                      {Action::Send, "pelko\r\n"},
                      {Action::Await, "IAD>"}},
                     "\r\nIAD login: Password: \r\nIAD>",
                     "root\r\npelko\r\n",
                     End::Open,
                     true},
        // Refusing, the name prompt comes again and the script ends: the password is never
        // asked for.
        DialogueCase{"RefusedName",
                     R"(refuse "\r\nUser not exist!\r\n"
                        login "root" "pelko")",
                     {{Action::Await, "name:"},
                      {Action::Send, "root\r\n"},
                      {Action::Await, "exist!\r\n\r\nLogin name:"},
                      {Action::Send, "x\r\n"}},
                     "\r\nLogin name:\r\nUser not exist!\r\n\r\nLogin name:",
                     "root\r\nx\r\n",
                     End::Open,
                     true},
        // Firmware that writes C strings: every CR LF of a write, a send's, an answer's and
        // the echo's, goes out as CR LF NUL; a CR LF split between two writes stays as it is.
        DialogueCase{
            "LineEndOfCStrings",
            R"(lineend "\r\n\0"
                        echo on
                        answer "" "IAD#\r\n"
                        send "\r\nLogin name:"
                        expect "root\r\n"
                        drip "\r\n"
                        lineend "\r\n"
                        send "end\r\n")",
            {{Action::Await, "name:"}, {Action::Send, "root\r\n"}, {Action::Await, "end\r\n"}},
            "\r\n\0Login name:root\r\n\0IAD#\r\n\0\r\nend\r\n"s,
            "root\r\n",
            End::Open,
            true},
        // A line editor at 20 columns: the echo's byte in the last column, the prompt's width
        // counted, is followed by the mark; the device's own output gets none.
        DialogueCase{"WrapDrawsTheEditorsMarks",
                     R"(wrap 20
                        echo on
                        send "IAD(config)#"
                        expect "12345678901234567890\r\n"
                        wrap 10 " \r"
                        send "\r\n0123456789abcdefghij\r\n"
                        expect "abcdefghijklmnop\r\n"
                        wrap off
                        expect "abcdefghijklmnop\r\n")",
                     {{Action::Await, "IAD(config)#"},
                      {Action::Send, "12345678901234567890\r\n"},
                      {Action::Await, "fghij\r\n"},
                      {Action::Send, "abcdefghijklmnop\r\n"},
                      {Action::Await, "mnop\r\n"},
                      {Action::Send, "abcdefghijklmnop\r\n"},
                      {Action::Await, "p\r\n"}},
                     "IAD(config)#12345678\r\r\n901234567890\r\n"
                     "\r\n0123456789abcdefghij\r\n"
                     "abcdefghij \rklmnop\r\nabcdefghijklmnop\r\n",
                     "12345678901234567890\r\nabcdefghijklmnop\r\nabcdefghijklmnop\r\n",
                     End::Open,
                     true},
        // After an orderly close the client can still send; the fake keeps those bytes.
        DialogueCase{"CloseStillRecordsLateBytes",
                     R"(send "console exit"
                        close)",
                     {{Action::ReadToEnd, ""}, {Action::Send, "late\r\n"}},
                     "console exit",
                     "late\r\n",
                     End::Eof,
                     false}),
    RowName);

// A scenario that must go wrong. `drive` plays the client up to the point of failure, and each of
// `failureParts` must occur somewhere in the first failure reported, so the rest of its wording is
// left free.
struct FailureCase {
    const char* name;
    const char* scenario;
    std::function<void(PosixClient&, FakeIad&)> drive;
    std::vector<std::string> failureParts;
};

class FailureTest : public ::testing::TestWithParam<FailureCase> {};

// Connects, lets the case drive the client, closes, and waits for the fake to report. Unlike the
// dialogues it polls Failures, as the report is the outcome under test.
TEST_P(FailureTest, IsReportedWithConnectionLineAndInput) {
    const auto& tc = GetParam();
    auto iad = StartFake(tc.scenario);
    PosixClient client;
    ASSERT_EQ(client.Connect("127.0.0.1", iad->Port()), 0);
    // An ASSERT inside `drive` returns from the lambda only: the case is marked as failed, but the
    // lines below still run.
    tc.drive(client, *iad);
    // For PeerLeavesBeforeAnExpect this close is the trigger: the script is waiting in its first
    // expect and fails because the client goes.
    client.Close();
    // The report may come some time after the close, so it is polled for. The ASSERT also keeps
    // front() below from being called on an empty list.
    ASSERT_TRUE(Eventually([&] { return !iad->Failures().empty(); }));
    auto failure = iad->Failures().front();
    for (const auto& part : tc.failureParts)
        EXPECT_NE(failure.find(part), std::string::npos) << failure;
}

INSTANTIATE_TEST_SUITE_P(
    FakeIad, FailureTest,
    ::testing::Values(
        // A time-out ends the script: what follows the expect is never sent.
        FailureCase{"ExpectTimesOut",
                    "expect 50ms \"root\\r\\n\"\nsend \"after\"",
                    [](PosixClient& client, FakeIad& iad) {
                        // Does not contain the awaited "root\r\n", so the expect runs into its
                        // time-out and the report quotes these bytes.
                        client.Send("admin\r\n");
                        // The time-out must have been reported before the client looks for output.
                        // Checked earlier, an empty `received` would only show that the script was
                        // still waiting.
                        ASSERT_TRUE(Eventually([&] { return !iad.Failures().empty(); }));
                        client.ReadToEnd(50ms);
                        EXPECT_EQ(client.received, "");
                    },
                    {"connection 0, line 1: expect \"root\\r\\n\" timed out after 50ms",
                     "received since the previous expect: \"admin\\r\\n\""}},
        FailureCase{"PeerLeavesBeforeAnExpect",
                    "send \"name:\"\nexpect \"root\\r\\n\"\nexpect \"pelko\\r\\n\"",
                    [](PosixClient& client, FakeIad&) {
                        ASSERT_TRUE(client.Await("name:"));
                        // Only the start of "root\r\n": the expect stays unfulfilled, and the
                        // report must still show the two bytes.
                        client.Send("ro");
                    },
                    {"connection 0, line 2: peer closed before expect \"root\\r\\n\"",
                     "received since the previous expect: \"ro\""}},
        FailureCase{"ConnectionBeyondTheScenario",
                    "send \"one\"",
                    [](PosixClient& client, FakeIad& iad) {
                        // The scenario holds one script, which connection 0 has used up.
                        // Connecting again with the same client makes connection 1, for which no
                        // script is left.
                        client.Close();
                        ASSERT_EQ(client.Connect("127.0.0.1", iad.Port()), 0);
                    },
                    {"connection 1: accepted beyond the scenario's 1 connection(s)"}}),
    RowName);

// 64 bytes running from '0' to 'Z' (43 characters) and then again from '0' to 'D'. The range has
// neither a quote nor a backslash, so the block can stand in a scenario string without escapes.
std::string Block64() {
    std::string b;
    for (int i = 0; i < 64; ++i)
        b.push_back(static_cast<char>('0' + i % 43));
    return b;
}

// 65536 blocks of 64 bytes are 4194304 bytes. The marker behind them shows that nothing of a long
// output is lost or overtaken.
TEST(FakeIadTest, RepeatsFourMebibytesBeforeTheMarker) {
    auto iad = StartFake("repeat 65536 \"" + Block64() + "\"\nsend \"IAD>\"\nclose");
    PosixClient client;
    ASSERT_EQ(client.Connect("127.0.0.1", iad->Port()), 0);
    EXPECT_EQ(client.ReadToEnd(), End::Eof);
    std::string expected;
    for (int i = 0; i < 65536; ++i)
        expected += Block64();
    expected += "IAD>";
    // Sizes first, so that lost or doubled bytes show as two numbers.
    ASSERT_EQ(client.received.size(), expected.size());
    // EXPECT_TRUE on the comparison, not EXPECT_EQ, which on a mismatch would print both strings
    // of four mebibytes.
    EXPECT_TRUE(client.received == expected);
}

TEST(FakeIadTest, StopsWhileTheClientNeverReads) {
    auto iad = StartFake("repeat 65536 \"" + Block64() + "\"\nexpect \"x\"");
    PosixClient client;
    ASSERT_EQ(client.Connect("127.0.0.1", iad->Port()), 0);
    // The client sends without having read anything: the fake has to take input while its own
    // output is still waiting to be read.
    ASSERT_TRUE(client.Send("abc"));
    // Stop comes only after the bytes are recorded; otherwise it could overtake them and the check
    // below would depend on timing.
    ASSERT_TRUE(Eventually([&] { return iad->Received() == "abc"; }));
    iad->Stop();  // must not wait for the unread output
    EXPECT_EQ(iad->Received(), "abc");
    // The client is still connected here, so the connection must not be logged as closed by it.
    EXPECT_FALSE(iad->Transcript()[0].closedByPeer);
}

// Scripts go to connections in the order they arrive. Waiting for "one" before the second client
// connects fixes that order, and the first staying open shows that the fake serves both at once.
TEST(FakeIadTest, EachConnectionMeetsTheNextScriptEvenWhileTheLastStaysOpen) {
    auto iad = StartFake("send \"one\"\nconnection\nsend \"two\"");
    PosixClient first, second;
    ASSERT_EQ(first.Connect("127.0.0.1", iad->Port()), 0);
    ASSERT_TRUE(first.Await("one"));
    ASSERT_EQ(second.Connect("127.0.0.1", iad->Port()), 0);
    ASSERT_TRUE(second.Await("two"));
    first.Send("a");
    second.Send("b");
    // With a zero wait this asks for the state right now: both scripts have sent their text, but
    // two open connections keep the fake from being done.
    EXPECT_FALSE(iad->WaitDone(0ms));
    first.Close();
    second.Close();
    ASSERT_TRUE(iad->WaitDone(10s));
    auto logs = iad->Transcript();
    ASSERT_EQ(logs.size(), 2u);
    // The log follows the order of connecting, and each entry holds only its own client's bytes.
    EXPECT_EQ(logs[0].received, "a");
    EXPECT_EQ(logs[1].received, "b");
    EXPECT_TRUE(iad->Failures().empty());
}

// A device restart: the connection ends, new connections are refused for a while, then the
// next script plays.
TEST(FakeIadTest, RestartRefusesConnectionsWhileAway) {
    // `restart` both ends the first script's connection and sets how long new ones are refused;
    // the script after `connection` is for the first client accepted afterwards.
    auto iad = StartFake(R"(send "IAD(config)#"
                            expect "y\r\n"
                            send "system will be resarted"
                            restart 300ms
                            connection
                            send "\r\nLogin name:")");
    PosixClient client;
    ASSERT_EQ(client.Connect("127.0.0.1", iad->Port()), 0);
    ASSERT_TRUE(client.Await("#"));
    client.Send("y\r\n");
    EXPECT_EQ(client.ReadToEnd(), End::Eof);
    EXPECT_EQ(client.received, "IAD(config)#system will be resarted");

    // Taken once the client has seen the end of the stream, so the 300 ms may already have begun.
    // The check below therefore asks for 250 ms only.
    auto away = std::chrono::steady_clock::now();
    PosixClient again;
    // The first try has to fall inside the time away and be refused outright, with no wait and no
    // connection that is dropped later.
    EXPECT_EQ(again.Connect("127.0.0.1", iad->Port()), ECONNREFUSED);
    // Tries again about every millisecond until the fake listens on the same port once more.
    ASSERT_TRUE(Eventually([&] { return again.Connect("127.0.0.1", iad->Port()) == 0; }));
    EXPECT_GE(std::chrono::steady_clock::now() - away, 250ms);
    ASSERT_TRUE(again.Await("name:"));
    again.Close();
    ASSERT_TRUE(iad->WaitDone(10s));
    auto logs = iad->Transcript();
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0].received, "y\r\n");
    // The restart ended the first connection, the client's close the second.
    EXPECT_FALSE(logs[0].closedByPeer);
    EXPECT_TRUE(logs[1].closedByPeer);
    EXPECT_TRUE(iad->Failures().empty()) << ::testing::PrintToString(iad->Failures());
}

}  // namespace

namespace {

// Loads each entry of the samples' directory, whatever its extension, so a new sample is covered
// without being named here.
TEST(SampleScenarioTest, AllParse) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(SCENARIO_DIR)) {
        std::string error;
        EXPECT_TRUE(fakeiad::LoadScenario(entry.path(), &error)) << error;
        ++count;
    }
    // Without a lower bound an empty directory would pass, as the loop would check nothing.
    EXPECT_GE(count, 3);
}

// The DHCP sample answers exactly what the program sends in a DHCP run, to its last line.
TEST(SampleScenarioTest, DhcpApplyPlaysAWholeRun) {
    std::string error;
    auto scenario = fakeiad::LoadScenario(SCENARIO_DIR "/dhcp-apply.scn", &error);
    ASSERT_TRUE(scenario) << error;
    FakeIad iad(*scenario);
    ASSERT_TRUE(iad.Start(&error)) << error;
    // Each row is what the client sends and then the text it waits for before the next row. The
    // first row sends nothing, because the IAD speaks first.
    const std::pair<std::string, std::string> run[] = {
        {"", "name:"},
        {"root\r\n", "password:"},
        {"pelko\r\n", ">"},
        {"enable\r\n", "#"},
        {"configure terminal\r\n", "(config)#"},
        {"undo alarm output all\r\n", "(config)#"},
        {"\r\n", "(config)#"},
        {"\r\nipaddress dhcp\r\n", "[Y|N]:"},
        {"y\r\n", "Network status changed,please wait..."},
        {"\r\n\r\n\r\n", "(config)#"},
        {"\r\nexit\r\n", "TERMINAL#"},
        {"\r\nexit\r\n\r\n", "console exit"},
    };
    PosixClient client;
    ASSERT_EQ(client.Connect("127.0.0.1", iad.Port()), 0);
    std::string sent;
    for (const auto& [bytes, marker] : run) {
        ASSERT_TRUE(client.Send(bytes));
        // Collects the client's side so that the fake's record can be compared with it as one
        // string.
        sent += bytes;
        ASSERT_TRUE(client.Await(marker)) << marker;
    }
    // After the last row the sample must close the connection by itself, before the client does.
    EXPECT_EQ(client.ReadToEnd(), End::Eof);
    client.Close();
    ASSERT_TRUE(iad.WaitDone(10s));
    EXPECT_EQ(iad.Received(), sent);
    // The equal bytes above show only that the input arrived; no failures means that the sample's
    // expects were also met.
    EXPECT_TRUE(iad.Failures().empty()) << ::testing::PrintToString(iad.Failures());
}

}  // namespace
