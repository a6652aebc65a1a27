#include "channel/echo_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "named_rows.h"

namespace {

const std::string kPppoe =
    "pppoe username " + std::string(50, 'u') + " password " + std::string(20, 'p');

struct EchoCase {
    const char* name;
    std::string command;
    std::string text;
    // Where the echo begins and ends in the text, and which bytes lie between that are no
    // part of it; begin npos: not found.
    size_t begin;
    size_t end = 0;
    std::vector<size_t> skipped{};
};

constexpr size_t kNone = std::string::npos;

// The echo as busybox's shell draws it at 80 columns after its prompt, as read off a real one.
const std::string kBusyboxPrompt = "\r\nIAD(config)#\x1b[6n";
const std::string kBusyboxEcho =
    kBusyboxPrompt + kPppoe.substr(0, 68) + "\r\r\n" + kPppoe.substr(68) + "\r\nIAD(config)#";
const size_t kBusyboxAt = kBusyboxPrompt.size();

std::vector<size_t> Range(size_t from, size_t count) {
    std::vector<size_t> out;
    for (size_t i = 0; i < count; ++i)
        out.push_back(from + i);
    return out;
}

using named_rows::PrintTo;

class EchoTable : public ::testing::TestWithParam<EchoCase> {};

// The positions the case says: every byte from begin to end but the skipped ones.
std::vector<size_t> Expected(const EchoCase& c) {
    std::vector<size_t> out;
    for (size_t at = c.begin; at < c.end; ++at)
        if (std::find(c.skipped.begin(), c.skipped.end(), at) == c.skipped.end())
            out.push_back(at);
    return out;
}

void Check(const EchoCase& c, const EchoSearch& search) {
    ASSERT_EQ(search.Found(), c.begin != kNone);
    if (c.begin == kNone)
        return;
    EXPECT_EQ(search.Begin(), c.begin);
    EXPECT_EQ(search.End(), c.end);
    EXPECT_EQ(search.Positions(), Expected(c));
    for (size_t i = 0; i < c.command.size(); ++i)
        EXPECT_EQ(c.text[search.Positions()[i]], c.command[i]) << i;
}

TEST_P(EchoTable, FindsTheEchoAsTheLineEditorDrawsItWholeOrInPieces) {
    const EchoCase& c = GetParam();
    EchoSearch whole(c.command);
    whole.Feed(c.text);
    Check(c, whole);
    // Every byte alone, and the text split in two at every byte, find the same.
    EchoSearch bytes(c.command);
    for (char b : c.text)
        bytes.Feed(std::string(1, b));
    Check(c, bytes);
    for (size_t at = 0; at <= c.text.size(); at += 7) {
        EchoSearch split(c.command);
        split.Feed(c.text.substr(0, at));
        split.Feed(c.text.substr(at));
        Check(c, split);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Echoes, EchoTable,
    ::testing::Values(
        EchoCase{"WholeEcho", "ipaddress dhcp", "\r\nIAD(config)#ipaddress dhcp\r\n", 14, 28},
        EchoCase{"FirstOfTwo", "ipaddress dhcp", "ipaddress dhcp ipaddress dhcp", 0, 14},
        EchoCase{"NoEcho", "ipaddress dhcp", "\r\nIAD(config)#% Unknown command", kNone},
        EchoCase{"BusyboxAtEightyColumns", kPppoe, kBusyboxEcho, kBusyboxAt,
                 kBusyboxAt + kPppoe.size() + 3, Range(kBusyboxAt + 68, 3)},
        EchoCase{"LineBreakWithoutTheTerminalsCr", kPppoe,
                 "\r\nIAD(config)#" + kPppoe.substr(0, 68) + "\r\n" + kPppoe.substr(68), 14,
                 14 + kPppoe.size() + 2, Range(14 + 68, 2)},
        // A space past the edge, then back: readline's way; a backspace instead of the CR.
        EchoCase{"SpaceAndCarriageReturn", kPppoe,
                 "IAD(config)#" + kPppoe.substr(0, 68) + " \r" + kPppoe.substr(68), 12,
                 12 + kPppoe.size() + 2, Range(12 + 68, 2)},
        EchoCase{"SpaceAndBackspace", kPppoe,
                 "IAD(config)#" + kPppoe.substr(0, 68) + " \b" + kPppoe.substr(68), 12,
                 12 + kPppoe.size() + 2, Range(12 + 68, 2)},
        // The next byte drawn past the edge, a backspace, and the byte again.
        EchoCase{"NextByteAndBackspace", kPppoe,
                 "IAD(config)#" + kPppoe.substr(0, 68) + kPppoe[68] + "\b" + kPppoe.substr(68), 12,
                 12 + kPppoe.size() + 2, Range(12 + 68, 2)},
        // A terminal that wraps by itself: the editor just goes on drawing.
        EchoCase{"NoMarkAtTheEdge", kPppoe, "IAD(config)#" + kPppoe, 12, 12 + kPppoe.size()},
        // Two edges: the prompt's width counts on the first line only.
        EchoCase{"TwoLinesWrapped",
                 kPppoe + " " + kPppoe,
                 "(config)#" + kPppoe.substr(0, 71) + "\r\r\n" +
                     (kPppoe + " " + kPppoe).substr(71, 80) + "\r\r\n" +
                     (kPppoe + " " + kPppoe).substr(151),
                 9,
                 9 + 2 * kPppoe.size() + 1 + 6,
                 {9 + 71, 9 + 72, 9 + 73, 9 + 154, 9 + 155, 9 + 156}},
        // Colours in the prompt take no room; a tab goes to the next stop.
        EchoCase{
            "EscapeSequencesTakeNoRoom", kPppoe,
            "\x1b[1;32mIAD\x1b[0m(config)#" + kPppoe.substr(0, 68) + "\r\r\n" + kPppoe.substr(68),
            23, 23 + kPppoe.size() + 3, Range(23 + 68, 3)},
        EchoCase{"TabInThePrompt", kPppoe,
                 "IAD\t>" + kPppoe.substr(0, 71) + "\r\r\n" + kPppoe.substr(71), 5,
                 5 + kPppoe.size() + 3, Range(5 + 71, 3)},
        // A break anywhere but at the edge is not the editor's: no echo there.
        EchoCase{"LineBreakBeforeTheEdge", kPppoe,
                 "IAD(config)#" + kPppoe.substr(0, 60) + "\r\r\n" + kPppoe.substr(60), kNone},
        EchoCase{"LineBreakAfterTheEdge", kPppoe,
                 "IAD(config)#" + kPppoe.substr(0, 70) + "\r\r\n" + kPppoe.substr(70), kNone},
        // The prompt counts from the last line start, wherever the output before it ended.
        EchoCase{"PromptAfterALongLine", kPppoe,
                 std::string(100, '-') + "\r\nIAD(config)#" + kPppoe.substr(0, 68) + "\r\r\n" +
                     kPppoe.substr(68),
                 114, 114 + kPppoe.size() + 3, Range(114 + 68, 3)},
        // Carriage returns at the edge that are not a mark are the line's own.
        EchoCase{"CarriageReturnsAtTheEdgeThenText", "abc", std::string(80, '-') + "\r\rabc", 82,
                 85},
        // An echo that ends with the byte past the edge is found before a backspace takes that
        // byte back, however the text comes in pieces.
        EchoCase{"EchoEndingPastTheEdgeBeforeABackspace", "ab", std::string(79, '-') + "ab\bb", 79,
                 81},
        // A command with a line end of its own is found only whole.
        EchoCase{"ExitLineFoundOnlyWhole", "exit\r\n", std::string(76, '-') + "exit\r\n", 76, 82},
        EchoCase{"EmptyLine", "\r\n", "IAD(config)#\r\n", 12, 14}),
    RowName);

TEST(EchoSearch, AnEmptyCommandIsFoundAtOnce) {
    EchoSearch search("");
    EXPECT_TRUE(search.Found());
    EXPECT_EQ(search.Begin(), 0u);
    EXPECT_EQ(search.End(), 0u);
}

// Lines of the width less one, with the editor's marks after them: no edge, no mark.
TEST(EchoSearch, FindsTheEchoAfterMuchText) {
    EchoSearch search(kPppoe);
    const std::string line(79, 'x');
    for (int i = 0; i < 20000; ++i)
        ASSERT_FALSE(search.Feed(line + "\r\r\n"));
    EXPECT_TRUE(search.Feed("\r\nIAD(config)#" + kPppoe));
    EXPECT_EQ(search.Begin(), 20000u * 82 + 14);
}

}  // namespace

namespace {

// The command's bytes as they are count first, wherever they come; a drawing with marks only
// without them.
TEST(FindEcho, TakesTheEchoAsSentFirstAndTheDrawnOneWithoutIt) {
    const std::string drawn = "IAD(config)#" + kPppoe.substr(0, 68) + "\r\r\n" + kPppoe.substr(68);
    EXPECT_EQ(FindEcho(drawn + "\r\n" + kPppoe, kPppoe), Range(drawn.size() + 2, kPppoe.size()));
    std::vector<size_t> marked = Range(12, 68);
    for (size_t at : Range(12 + 71, kPppoe.size() - 68))
        marked.push_back(at);
    EXPECT_EQ(FindEcho(drawn + "\r\n", kPppoe), marked);
    EXPECT_TRUE(FindEcho("IAD(config)#", kPppoe).empty());
    EXPECT_TRUE(FindEcho("anything", "").empty());
}

}  // namespace
