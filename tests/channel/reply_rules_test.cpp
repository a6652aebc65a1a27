/*
 * Pins down how device output is read: what a login chunk asks for and whether it ends the login,
 * which marker ends the reply to a command, and where a marker first appears in text that grows
 * piece by piece. The first two are tables of independent rows. The search keeps one object across
 * calls, so there the order of the appends matters.
 */
#include "channel/reply_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "channel/stream_search.h"

using Verdict = LoginChunkScan::Verdict;

struct LoginScanCase {
    const char* chunk;
    bool name, password;
    Verdict verdict;
};

// A busy message outranks the '>' of the prompt: "too many!>" gives Busy, while "name:\r\nIAD>"
// reports both the question and LoggedIn.
TEST(LoginChunk, PromptsAndVerdictsInTheirOrder) {
    const LoginScanCase cases[] = {
        {"\r\nLogin name:", true, false, Verdict::Wait},
        {"password:", false, true, Verdict::Wait},
        {"name:password:", true, true, Verdict::Wait},
        {"name:\r\nIAD>", true, false, Verdict::LoggedIn},
        {"IAD>", false, false, Verdict::LoggedIn},
        {"logined!\r\nIAD>", false, false, Verdict::Busy},
        {"too many!>", false, false, Verdict::Busy},
        {"Name:", false, false, Verdict::Wait},  // case matters
        {"", false, false, Verdict::Wait},
    };
    for (const auto& c : cases) {
        LoginChunkScan scan = ScanLoginChunk(c.chunk);
        EXPECT_EQ(scan.askedName, c.name) << c.chunk;
        EXPECT_EQ(scan.askedPassword, c.password) << c.chunk;
        EXPECT_EQ(scan.verdict, c.verdict) << c.chunk;
    }
}

// "exit", "exit\r\n" and "exit " each get a different marker, so line ends and spaces count.
TEST(EndMarker, ChosenByTheWholeCommandThenByTheConfirmFlag) {
    struct Case {
        const char* command;
        bool confirm;
        const char* marker;
    } const cases[] = {
        {"exit", false, "TERMINAL#"},        {"exit", true, "TERMINAL#"},
        {"exit\r\n", false, "console exit"}, {"y", true, "Network status changed,please wait..."},
        {"Y", false, "(config)#"},           {"exit ", false, "(config)#"},
        {"ipaddress dhcp", true, "[Y|N]:"},  {"\r\n", false, "(config)#"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EndMarkerFor(c.command, c.confirm), c.marker) << c.command;
}

TEST(StreamSearch, FindsTheFirstMatchAcrossAppendsWithoutRescanning) {
    std::string text;
    StreamSearch search("(config)#");
    for (const char* piece : {"abc(con", "fig", ")", "#tail(config)#"}) {
        size_t at = search.Find(text += piece);
        // The marker starts at 3 and is 9 long, so it is complete at size 12; the sizes run 7, 10,
        // 11, 25.
        if (text.size() < 12) {
            EXPECT_EQ(at, std::string::npos) << text;
        } else {
            EXPECT_EQ(at, 3u);
        }
    }
    // After a cut the search starts over on what is left.
    text.erase(0, 4);
    search.Restart();
    EXPECT_EQ(search.Find(text), 12u);  // "config)#tail(config)#"
}
