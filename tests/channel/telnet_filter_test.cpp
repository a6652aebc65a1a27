#include "channel/telnet_filter.h"
#include "named_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The data and the answers a run of reads gives, each read's data ended by '|'.
struct Filtered {
    // A read made up of commands alone still leaves its '|', so two such reads give "||".
    std::string data;
    std::string answers;
};

// Works on the caller's filter: options and half-read commands from earlier calls still count, and
// this call's stay behind for the next.
Filtered FilterReads(const std::vector<std::string>& reads, TelnetFilter& filter) {
    Filtered out;
    // Each read is copied because Filter writes into the buffer it is given, and `reads` is const.
    for (std::string read : reads) {
        const size_t kept = filter.Filter(read.data(), read.size(), out.answers);
        out.data += read.substr(0, kept) + "|";
    }
    return out;
}

// Starts with a fresh filter, so one table row cannot influence another.
Filtered FilterReads(const std::vector<std::string>& reads) {
    TelnetFilter filter;
    return FilterReads(reads, filter);
}

// The whole stream's data and answers, however it is split.
Filtered FilterWhole(const std::vector<std::string>& pieces) {
    // No '|' is added here: the marks would move with the split, and the results of different
    // splits could not be compared.
    Filtered out;
    TelnetFilter filter;
    for (std::string piece : pieces) {
        const size_t kept = filter.Filter(piece.data(), piece.size(), out.answers);
        out.data += piece.substr(0, kept);
    }
    return out;
}

// Zero bytes survive here, whereas a std::string built from a plain literal would end at the first
// one.
std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

const std::string kIac = "\xFF";
// What the two common daemons send on a new connection.
const std::string kBusyboxStart = Bytes({255, 253, 1, 255, 253, 31, 255, 251, 1, 255, 251, 3});
// Our window, 512 columns by 24 rows, as the answer to DO NAWS gives it.
const std::string kWindowSize = Bytes({255, 251, 31, 255, 250, 31, 2, 0, 0, 24, 255, 240});
const std::string kBusyboxAnswers =
    Bytes({255, 252, 1}) + kWindowSize + Bytes({255, 253, 1, 255, 253, 3});
const std::string kInetutilsStart = Bytes({255, 251, 37,  255, 251, 38,  255, 253, 24,  255, 253,
                                           32,  255, 253, 35,  255, 253, 39,  255, 253, 36});
const std::string kInetutilsAnswers = Bytes({255, 254, 37,  255, 254, 38,  255, 252, 24,  255, 252,
                                             32,  255, 252, 35,  255, 252, 39,  255, 252, 36});
const std::string kNaws = Bytes({255, 250, 31, 0, 80, 0, 24, 255, 240});

struct FilterCase {
    const char* name;
    std::vector<std::string> reads;
    std::string data;     // each read's data, ended by '|'
    std::string answers;  // everything to send, in order
};

using named_rows::PrintTo;

class FilterTable : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTable, TakesTelnetOutAndAnswersOnlyWhatChangesAnOption) {
    const Filtered got = FilterReads(GetParam().reads);
    EXPECT_EQ(got.data, GetParam().data);
    EXPECT_EQ(got.answers, GetParam().answers);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, FilterTable,
    ::testing::Values(
        FilterCase{"PlainTextUntouched", {"\r\nLogin name:"}, "\r\nLogin name:|", ""},
        FilterCase{
            "BusyboxAtConnect", {kBusyboxStart + "\r\nlogin: "}, "\r\nlogin: |", kBusyboxAnswers},
        FilterCase{"InetutilsAtConnect", {kInetutilsStart}, "|", kInetutilsAnswers},
        FilterCase{"DoubledIacIsOneDataByte", {"pass\xFF\xFFword:"}, "pass\xFFword:|", ""},
        FilterCase{"SubnegotiationInTheMiddleOfAReply",
                   {"ipaddress " + kNaws + "dhcp\r\n"},
                   "ipaddress dhcp\r\n|",
                   ""},
        FilterCase{"SubnegotiationPayloadMayHoldADoubledIac",
                   {Bytes({255, 250, 24, 0}) + "\xFF\xFF" + Bytes({255, 240}) + "x"},
                   "x|",
                   ""},
        FilterCase{"CommandInsideASubnegotiationEndsIt",
                   {Bytes({255, 250, 24, 1, 255, 251, 1}) + "text"},
                   "text|",
                   Bytes({255, 253, 1})},
        FilterCase{"CrNulBeforeThePromptIsCr",
                   {std::string("\r\0\r\nLogin name:", 15)},
                   "\r\r\nLogin name:|",
                   ""},
        FilterCase{"CrNulSplitBetweenReads",
                   {"Welcome\r", std::string("\0name:", 6)},
                   "Welcome\r|name:|",
                   ""},
        FilterCase{"DoBinaryHoldsAZeroByte",
                   {Bytes({255, 253, 0}) + "name:"},
                   "name:|",
                   Bytes({255, 252, 0})},
        // A device writing C strings: CR LF NUL, and a NUL wherever a buffer ended.
        FilterCase{
            "ZeroBytesGoWhereverTheyCome",
            {std::string("ab\0cd\r\n\0e\0\0", 11), std::string("\0\0", 2), std::string("\0f", 2)},
            "abcd\r\ne||f|",
            ""},
        FilterCase{"TwoByteCommandsGoUnanswered",
                   {Bytes({255, 241}) + "a" + Bytes({255, 249, 255, 246, 255, 242}) + "b"},
                   "ab|",
                   ""},
        // RFC 1143: a request for the state an option is in already is not answered.
        FilterCase{"AcceptedOptionOfferedAgainIsNotAnswered",
                   {Bytes({255, 251, 1}), Bytes({255, 251, 1, 255, 251, 3, 255, 251, 3})},
                   "||",
                   Bytes({255, 253, 1, 255, 253, 3})},
        FilterCase{"AcceptedOptionWithdrawnIsAcknowledgedOnce",
                   {Bytes({255, 251, 1, 255, 252, 1, 255, 252, 1, 255, 251, 1})},
                   "|",
                   Bytes({255, 253, 1, 255, 254, 1, 255, 253, 1})},
        FilterCase{"OptionsNeverOnAreNotTurnedOff",
                   {Bytes({255, 252, 3, 255, 254, 1, 255, 254, 24})},
                   "|",
                   ""},
        FilterCase{"OtherOffersDeclinedEveryRequestRefused",
                   {Bytes({255, 251, 31, 255, 253, 1, 255, 253, 3})},
                   "|",
                   Bytes({255, 254, 31, 255, 252, 1, 255, 252, 3})},
        // RFC 1073 and 1143: the window size is offered once it is asked for, with the size at
        // once; asked again while on, nothing; withdrawn, acknowledged; asked again, told again.
        FilterCase{"WindowSizeToldOnceWhenAsked",
                   {Bytes({255, 253, 31}), Bytes({255, 253, 31})},
                   "||",
                   kWindowSize},
        FilterCase{"WindowSizeWithdrawnAndAskedAgain",
                   {Bytes({255, 253, 31, 255, 254, 31, 255, 254, 31, 255, 253, 31})},
                   "|",
                   kWindowSize + Bytes({255, 252, 31}) + kWindowSize},
        FilterCase{"WindowSizeNeverOnIsNotWithdrawn", {Bytes({255, 254, 31})}, "|", ""}),
    RowName);

// One stream with a bit of everything, split into two reads at every byte and then read one
// byte at a time: the data and the answers are always those of the whole.
TEST(TelnetFilter, SplitAtEveryByteGivesWhatTheWholeGives) {
    // The stream ends in a lone CR, which must come out with its own read even though a NUL could
    // still follow it.
    const std::string stream = kBusyboxStart + kInetutilsStart + "pass\xFF\xFFword" + kNaws +
                               std::string(":\r\0\r\n", 5) + Bytes({255, 253, 0}) + "end\r";
    const Filtered whole = FilterWhole({stream});
    EXPECT_EQ(whole.data, "pass\xFFword:\r\r\nend\r");
    EXPECT_EQ(whole.answers, kBusyboxAnswers + kInetutilsAnswers + Bytes({255, 252, 0}));
    // Both ends are included, so the first and the last round each contain an empty read.
    for (size_t at = 0; at <= stream.size(); ++at) {
        const Filtered split = FilterWhole({stream.substr(0, at), stream.substr(at)});
        EXPECT_EQ(split.data, whole.data) << "split at " << at;
        EXPECT_EQ(split.answers, whole.answers) << "split at " << at;
    }
    std::vector<std::string> bytes;
    for (char c : stream)
        bytes.emplace_back(1, c);
    const Filtered single = FilterWhole(bytes);
    EXPECT_EQ(single.data, whole.data);
    EXPECT_EQ(single.answers, whole.answers);
}

// After the reset, byte 24 must come out as data instead of completing the half-read DO, and the
// offer of option 1 must be answered again, which a filter that still held it as on would not do.
TEST(TelnetFilter, ResetForgetsOptionsAndHalfReadCommands) {
    TelnetFilter filter;
    // The result is dropped, so the DO sent for this first offer does not show up in
    // `fresh.answers`.
    FilterReads({Bytes({255, 251, 1}), Bytes({255, 253})}, filter);  // ECHO on; a DO half read
    filter.Reset();
    const Filtered fresh = FilterReads({Bytes({24}) + "x" + Bytes({255, 251, 1})}, filter);
    EXPECT_EQ(fresh.data, std::string(1, 24) + "x|");
    EXPECT_EQ(fresh.answers, Bytes({255, 253, 1}));
}

// The optional last argument collects data and commands in the order they arrived, which the data
// and answers alone cannot show.
TEST(TelnetFilter, PiecesKeepTheOrderOfDataAndCommands) {
    TelnetFilter filter;
    std::string read = "a" + Bytes({255, 253, 24}) + "b\xFF\xFF" + kNaws + "c";
    std::string answers;
    std::vector<TelnetPiece> pieces;
    filter.Filter(read.data(), read.size(), answers, &pieces);
    // Stops the test on a wrong count, since the lines below index up to 4.
    ASSERT_EQ(pieces.size(), 5u);
    EXPECT_EQ(pieces[0].bytes, "a");
    EXPECT_EQ(pieces[1].kind, TelnetPiece::Kind::Command);
    EXPECT_EQ(pieces[1].verb, telnet::kDo);
    EXPECT_EQ(pieces[1].option, 24);
    // The doubled 0xFF is folded to one byte and stays in the same piece as the "b" before it.
    EXPECT_EQ(pieces[2].bytes, "b\xFF");
    EXPECT_EQ(pieces[3].verb, telnet::kSb);
    EXPECT_EQ(pieces[3].option, 31);
    // The payload comes without the option byte before it and the closing 255 240.
    EXPECT_EQ(pieces[3].bytes, Bytes({0, 80, 0, 24}));
    EXPECT_EQ(pieces[4].bytes, "c");
}

TEST(TelnetFilter, WindowSizeCommandDoublesAnIacInTheSizes) {
    EXPECT_EQ(WindowSizeCommand(512, 24), Bytes({255, 250, 31, 2, 0, 0, 24, 255, 240}));
    EXPECT_EQ(WindowSizeCommand(255, 0xFF01),
              Bytes({255, 250, 31, 0, 255, 255, 255, 255, 1, 255, 240}));
}

TEST(TelnetFilter, TellsWhetherTheWindowSizeIsOn) {
    TelnetFilter filter;
    EXPECT_FALSE(filter.WindowSizeTold());
    FilterReads({Bytes({255, 253, 31})}, filter);
    EXPECT_TRUE(filter.WindowSizeTold());
    FilterReads({Bytes({255, 254, 31})}, filter);
    EXPECT_FALSE(filter.WindowSizeTold());
    FilterReads({Bytes({255, 253, 31})}, filter);
    filter.Reset();
    EXPECT_FALSE(filter.WindowSizeTold());
}

TEST(TelnetFilter, DataToSendHasEveryIacDoubled) {
    // One scratch string serves all three calls, so the empty input at the end also checks that
    // nothing is left over from the call before.
    std::string scratch;
    EXPECT_EQ(TelnetEscaped("enable", scratch), "enable");
    // The literals are split because "\xFFb" would be read as a single, longer hex escape.
    EXPECT_EQ(TelnetEscaped("a\xFF"
                            "b\xFF",
                            scratch),
              "a\xFF\xFF"
              "b\xFF\xFF");
    EXPECT_EQ(TelnetEscaped("", scratch), "");
}

}  // namespace
