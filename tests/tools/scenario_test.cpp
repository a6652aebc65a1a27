// Reading scenarios: every byte can be written, and mistakes are reported with their line.
#include <gtest/gtest.h>

#include "tools/fake_iad/scenario.h"

namespace {

using namespace std::string_literals;
using fakeiad::ParseScenario;
using fakeiad::StepKind;

struct ParseErrorCase {
    const char* text;
    const char* error;  // the start of the expected message
};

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
        ParseErrorCase{"send \"a\"\nclose\nsend \"b\"", "line 3: nothing can follow line 2"},
        ParseErrorCase{"restart 1s\nexpect \"x\"", "line 2: nothing can follow line 1"},
        ParseErrorCase{"connection 2", "line 1: unexpected text after the connection"},
        ParseErrorCase{"\"text\"", "line 1: a line must start with a directive"}));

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
    ASSERT_EQ(c.size(), 9u);
    EXPECT_EQ(c[0].kind, StepKind::Send);
    EXPECT_EQ(c[0].bytes, "\r\nIAD#\0\xFF\xFB\t\"\\"s);
    EXPECT_EQ(c[0].line, 2);
    EXPECT_EQ(c[1].duration.count(), 1);  // default drip pause
    EXPECT_EQ(c[1].count, 1u);  // one byte a write
    EXPECT_EQ(c[2].duration.count(), 3);
    EXPECT_EQ(c[2].count, 4u);
    EXPECT_EQ(c[3].duration.count(), 10000);  // default expect bound
    EXPECT_EQ(c[4].duration.count(), 2000);
    EXPECT_TRUE(c[5].on);
    EXPECT_EQ(c[6].count, 3u);
    EXPECT_EQ(c[7].duration.count(), 40);
    EXPECT_EQ(c[8].duration.count(), 0);  // until the peer closes
    EXPECT_EQ(s->connections[1][0].kind, StepKind::NoDelay);
    EXPECT_TRUE(s->connections[1][0].on);
    EXPECT_EQ(s->connections[1][1].kind, StepKind::Restart);
    EXPECT_TRUE(s->connections[2].empty());
}

TEST(ScenarioTest, EscapedBytesReadBackExactly) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    all += "\\x41\\\"";  // escapes written out are bytes too
    std::string error;
    auto s = ParseScenario("send \"" + fakeiad::EscapeBytes(all) + "\"", &error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->connections[0][0].bytes, all);
}

}  // namespace
