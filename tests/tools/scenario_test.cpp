// Reading scenarios: every byte can be written, and mistakes are reported with their line.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "tools/fake_iad/scenario.h"

namespace {

using namespace std::string_literals;
using fakeiad::ParseScenario;
using fakeiad::StepKind;

// Checks the scenario parser from both sides: a table of broken texts, each with the start of the
// message it must give, and well-formed texts whose parsed steps are compared field by field. The
// table runs through one parameterised test, so a new mistake is one more row. The other tests
// parse a string or files in a temporary directory, then look at the connections, the steps within
// them and the separate list of expected bytes. No scenario is played here and no socket is
// opened.
struct ParseErrorCase {
    const char* text;
    const char* error;  // the start of the expected message
};

// GoogleTest finds this through the parameter's type when it prints a failing case, so it must
// stay in the same namespace as ParseErrorCase.
void PrintTo(const ParseErrorCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class ScenarioErrorTest : public ::testing::TestWithParam<ParseErrorCase> {};

TEST_P(ScenarioErrorTest, NamesTheLineAndTheMistake) {
    std::string error;
    EXPECT_FALSE(ParseScenario(GetParam().text, &error));
    EXPECT_EQ(error.substr(0, std::string(GetParam().error).size()), GetParam().error) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Scenario, ScenarioErrorTest,
    ::testing::Values(
        ParseErrorCase{"send \"abc", "line 1: unterminated string"},
        ParseErrorCase{"# a comment\n\nsned \"x\"", "line 3: unknown directive 'sned'"},
        ParseErrorCase{"send \"ok\"\r\nsend \"\\q\"", "line 2: unknown escape \\q"},
        ParseErrorCase{"send \"\\xF\"", "line 1: \\x needs two hex digits"},
        ParseErrorCase{"sleep 5m", "line 1: unknown time unit 'm'"},
        ParseErrorCase{"sleep", "line 1: usage: sleep"},
        ParseErrorCase{"expect 0ms \"x\"", "line 1: expect needs a bound above zero"},
        ParseErrorCase{"expect \"\"", "line 1: expect needs a non-empty text"},
        ParseErrorCase{"echo maybe", "line 1: usage: echo on|off"},
        ParseErrorCase{"nodelay", "line 1: usage: nodelay on|off"},
        ParseErrorCase{"answer \"enable\"", "line 1: usage: answer \"prefix\" \"reply\""},
        ParseErrorCase{"send \"a\" \"b\"", "line 1: unexpected text after the send directive"},
        ParseErrorCase{"repeat \"x\"", "line 1: usage: repeat N"},
        ParseErrorCase{"send \"a\"\nrepeat 2\nsend \"b\"", "line 2: repeat without its end"},
        ParseErrorCase{"repeat 2\nrepeat 3\nsend \"b\"\nend", "line 1: repeat without its end"},
        ParseErrorCase{"send \"a\"\nend", "line 2: end without its repeat"},
        ParseErrorCase{"repeat 0\nsend \"a\"\nend", "line 1: a repeat block needs a count"},
        ParseErrorCase{"repeat 2\n\nsned \"x\"\nend", "line 3: unknown directive 'sned'"},
        ParseErrorCase{"repeat 2\nsend \"a\"\nclose\nend", "line 2: nothing can follow line 3"},
        ParseErrorCase{"repeat 1000\nrepeat 1001\nsend \"a\"\nend\nend",
                       "line 1: the repeat block makes more than 1000000 steps"},
        ParseErrorCase{"send \"a\"\nclose\nsend \"b\"", "line 3: nothing can follow line 2"},
        ParseErrorCase{"restart 1s\nexpect \"x\"", "line 2: nothing can follow line 1"},
        ParseErrorCase{"connection 2", "line 1: unexpected text after the connection"},
        ParseErrorCase{"\"text\"", "line 1: a line must start with a directive"},
        ParseErrorCase{"include", "line 1: usage: include \"file\""},
        ParseErrorCase{"send \"a\"\ninclude \"/nonexistent/part.scn\"",
                       "line 2: cannot read /nonexistent/part.scn"},
        ParseErrorCase{"lineend \"\"", "line 1: usage: lineend \"bytes\""},
        ParseErrorCase{"wrap", "line 1: usage: wrap COLUMNS"},
        ParseErrorCase{"wrap 0", "line 1: usage: wrap COLUMNS"},
        ParseErrorCase{"wrap on", "line 1: usage: wrap COLUMNS"},
        ParseErrorCase{"prompts \"name:\"", "line 1: usage: prompts"},
        ParseErrorCase{"refuse", "line 1: usage: refuse"},
        ParseErrorCase{"login \"root\"", "line 1: usage: login"},
        ParseErrorCase{"refuse \"no\"\nlogin \"a\" \"b\"\nexpect \"x\"",
                       "line 3: nothing can follow line 2"},
        ParseErrorCase{"received", "line 1: usage: received"},
        ParseErrorCase{"received repeat \"x\"", "line 1: usage: received"},
        ParseErrorCase{"received at \"1.1.1.1\"", "line 1: usage: received"},
        ParseErrorCase{"received \"a\" \"b\"", "line 1: unexpected text after the received"},
        ParseErrorCase{"received at \"1.1.1.1\" \"a\"\nreceived at \"192.168.100.1\" \"b\"",
                       "line 2: this connection was said to be at \"1.1.1.1\" already"}));

TEST(ScenarioTest, DecodesBytesDurationsAndConnections) {
    std::string error;
    auto s = ParseScenario(R"(# login
send "\r\nIAD#\0\xFF\xfb\t\"\\"   # '#' inside a string is text
drip "ab"
drip 3ms 4 "c"
expect "root\r\n"
expect 2s "x"
echo on
repeat 3 "z"
silence 40ms
silence
connection
nodelay on
restart 500ms
connection
)",
                           &error);
    ASSERT_TRUE(s) << error;
    ASSERT_EQ(s->connections.size(), 3u);
    const auto& c = s->connections[0];
    // Ten lines stand before the first "connection", but the comment line gives no step.
    ASSERT_EQ(c.size(), 9u);
    EXPECT_EQ(c[0].kind, StepKind::Send);
    // The s suffix keeps the whole literal; as a plain C string the expected value would end at
    // the \0 after IAD#.
    EXPECT_EQ(c[0].bytes, "\r\nIAD#\0\xFF\xFB\t\"\\"s);
    EXPECT_EQ(c[0].line, 2);
    EXPECT_EQ(c[1].duration.count(), 1);  // default drip pause
    EXPECT_EQ(c[1].count, 1u);            // one byte a write
    EXPECT_EQ(c[2].duration.count(), 3);
    EXPECT_EQ(c[2].count, 4u);
    EXPECT_EQ(c[3].duration.count(), 10000);  // default expect bound
    // Durations are held in milliseconds, so 2s reads back as 2000.
    EXPECT_EQ(c[4].duration.count(), 2000);
    EXPECT_TRUE(c[5].on);
    EXPECT_EQ(c[6].count, 3u);
    EXPECT_EQ(c[7].duration.count(), 40);
    EXPECT_EQ(c[8].duration.count(), 0);  // until the peer closes
    EXPECT_EQ(s->connections[1][0].kind, StepKind::NoDelay);
    EXPECT_TRUE(s->connections[1][0].on);
    EXPECT_EQ(s->connections[1][1].kind, StepKind::Restart);
    // The last "connection" line opens a connection even with no steps under it.
    EXPECT_TRUE(s->connections[2].empty());
}

// A login takes the prompts and the refusal set before it in its connection, in the file or
// in a part it includes; a new connection starts from the defaults.
TEST(ScenarioTest, LoginTakesTheSettingsBeforeItInItsConnection) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    std::ofstream(root + "/login.scn") << "login \"root\" \"pelko\"\n";
    std::ofstream(root + "/case.scn") << R"(prompts "\r\nIAD login: " "Password: "
include "login.scn"
lineend "\r\n\0"
wrap 80
wrap 132 " \r"
wrap off
connection
refuse "User not exist!\r\n"
include "login.scn"
connection
login "admin" "x"
)";
    std::string error;
    auto s = fakeiad::LoadScenario(root + "/case.scn", &error);
    ASSERT_TRUE(s) << error;
    ASSERT_EQ(s->connections.size(), 3u);
    const auto& c = s->connections[0];
    ASSERT_EQ(c.size(), 5u);
    EXPECT_EQ(c[0].kind, StepKind::Login);
    EXPECT_EQ(c[0].bytes, "root");
    EXPECT_EQ(c[0].reply, "pelko");
    EXPECT_EQ(c[0].namePrompt, "\r\nIAD login: ");
    EXPECT_EQ(c[0].passwordPrompt, "Password: ");
    EXPECT_EQ(c[0].refusal, "");
    EXPECT_EQ(c[1].kind, StepKind::LineEnd);
    EXPECT_EQ(c[1].bytes, "\r\n\0"s);
    EXPECT_EQ(c[2].count, 80u);
    EXPECT_EQ(c[2].bytes, "\r\r\n");
    EXPECT_EQ(c[3].count, 132u);
    EXPECT_EQ(c[3].bytes, " \r");
    EXPECT_EQ(c[4].count, 0u);
    EXPECT_EQ(s->connections[1][0].namePrompt, "\r\nLogin name:");
    EXPECT_EQ(s->connections[1][0].refusal, "User not exist!\r\n");
    EXPECT_EQ(s->connections[2][0].passwordPrompt, "password:");
    EXPECT_EQ(s->connections[2][0].refusal, "");
}

// A scenario file takes in another's directives where it says so, relative to its own folder;
// what each connection must receive is added up apart from the steps, which it does not end.
TEST(ScenarioTest, IncludesPartsAndStatesWhatEachConnectionReceives) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    std::filesystem::create_directories(root + "/parts");
    std::ofstream(root + "/parts/login.scn") << "send \"name:\"\nexpect \"root\\r\\n\"\n";
    // login.scn lies only in parts, beside this file; looked up from the folder of case.scn it
    // would not be found.
    std::ofstream(root + "/parts/opened.scn") << "include \"login.scn\"\nsend \"IAD>\"\n";
    std::ofstream(root + "/case.scn") << R"(include "parts/opened.scn"
close
received at "1.1.1.1" "root\r\n"
received repeat 3 "ab"
connection
silence
connection
received ""
)";
    std::string error;
    auto s = fakeiad::LoadScenario(root + "/case.scn", &error);
    ASSERT_TRUE(s) << error;
    ASSERT_EQ(s->connections.size(), 3u);
    const auto& c = s->connections[0];
    // Two steps come from login.scn, one from opened.scn and one is the close; the received lines
    // add none.
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0].bytes, "name:");
    EXPECT_EQ(c[0].file, root + "/parts/login.scn");
    EXPECT_EQ(c[0].line, 1);
    EXPECT_EQ(c[2].bytes, "IAD>");
    EXPECT_EQ(c[2].file, root + "/parts/opened.scn");
    EXPECT_EQ(c[3].kind, StepKind::Close);
    // A step written in the top file carries an empty file name, even when that file was loaded by
    // path.
    EXPECT_EQ(c[3].file, "");
    ASSERT_EQ(s->expected.size(), 3u);
    EXPECT_TRUE(s->expected[0].stated);
    EXPECT_EQ(s->expected[0].address, "1.1.1.1");
    // Two received lines joined in order: root\r\n, then ab three times.
    EXPECT_EQ(s->expected[0].bytes, "root\r\nababab");
    // The stated flag tells two empty cases apart: the second connection says nothing about its
    // bytes, the third says with received "" that none may come.
    EXPECT_FALSE(s->expected[1].stated);
    EXPECT_TRUE(s->expected[2].stated);
    EXPECT_EQ(s->expected[2].bytes, "");

    // An error in an included file names that file.
    std::ofstream(root + "/parts/broken.scn") << "\nsned \"x\"\n";
    EXPECT_FALSE(ParseScenario("include \"parts/broken.scn\"", &error, root));
    EXPECT_EQ(error, root + "/parts/broken.scn line 2: unknown directive 'sned'");
    // A file that includes itself is stopped.
    std::ofstream(root + "/loop.scn") << "include \"loop.scn\"\n";
    EXPECT_FALSE(fakeiad::LoadScenario(root + "/loop.scn", &error));
    EXPECT_NE(error.find("includes nested deeper than 8"), std::string::npos) << error;
}

// A repeat block is its lines written out N times: each step keeps the line it stands on,
// blocks nest, and a block may open connections and say what each receives.
TEST(ScenarioTest, RepeatBlocksAreTheirLinesWrittenOut) {
    std::string error;
    auto s = ParseScenario(R"(send "a"
repeat 2   # twice
  send "b"
  repeat 3
    expect "c"
  end
end
repeat 2 "d"
repeat 2
  received "r"
  connection
end
send "e"
)",
                           &error);
    ASSERT_TRUE(s) << error;
    ASSERT_EQ(s->connections.size(), 3u);
    std::string kinds;
    std::string lines;
    for (const fakeiad::Step& step : s->connections[0]) {
        kinds += step.bytes;
        lines += std::to_string(step.line);
    }
    EXPECT_EQ(kinds, "abcccbcccd");
    EXPECT_EQ(lines, "1355535558");
    EXPECT_EQ(s->connections[0][9].kind, StepKind::Repeat);
    EXPECT_EQ(s->expected[0].bytes, "r");
    EXPECT_EQ(s->expected[1].bytes, "r");
    ASSERT_EQ(s->connections[2].size(), 1u);
    EXPECT_EQ(s->connections[2][0].line, 13);
}

TEST(ScenarioTest, EscapedBytesReadBackExactly) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    // Six more bytes: \x41 and \" spelled out. If EscapeBytes left backslashes alone, the first
    // four would come back as a single A.
    all += "\\x41\\\"";  // escapes written out are bytes too
    std::string error;
    auto s = ParseScenario("send \"" + fakeiad::EscapeBytes(all) + "\"", &error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->connections[0][0].bytes, all);
}

}  // namespace
