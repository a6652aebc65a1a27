#include "channel/reply_collector.h"
#include "named_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CollectCase {
    const char* name;
    std::vector<std::string> chunks;
    size_t completeAfter;  // chunks fed when Add first says complete; 0: never
    std::string text;
};

}  // namespace

TEST(ReplyCollector, TrimsBeforeTheEchoAndEndsOnlyAtAMarkerAfterIt) {
    const CollectCase cases[] = {
        {"MarkerBeforeEchoIsDropped",
         {"(config)#x", "ipaddress dhcp\r\n", "(config)#"},
         3,
         "ipaddress dhcp\r\n(config)#"},
        {"EchoAndMarkerInOneChunk",
         {"junk ipaddress dhcp\r\nIAD(config)#tail"},
         1,
         "ipaddress dhcp\r\nIAD(config)#tail"},
        {"EchoSplitAcrossChunks",
         {"ipadd", "ress d", "hcp", "(con", "fig)#"},
         5,
         "ipaddress dhcp(config)#"},
        {"MarkerInsideTheEchoTextCounts", {"ipaddress dhcp"}, 0, "ipaddress dhcp"},
        {"NoEchoKeepsEverything", {"(config)#", "other"}, 0, "(config)#other"},
        {"FirstEchoWins",
         {"ipaddress dhcp A ipaddress dhcp B(config)#"},
         1,
         "ipaddress dhcp A ipaddress dhcp B(config)#"},
    };
    for (const CollectCase& c : cases) {
        ReplyCollector collector("ipaddress dhcp", "(config)#");
        size_t completeAfter = 0;
        for (size_t i = 0; i < c.chunks.size() && !completeAfter; ++i)
            if (collector.Add(c.chunks[i]) == ReplyCollector::Progress::Complete)
                completeAfter = i + 1;
        EXPECT_EQ(completeAfter, c.completeAfter) << c.name;
        EXPECT_EQ(collector.Text(), c.text) << c.name;
    }
}

TEST(ReplyCollector, EchoThatIsItsOwnMarkerCompletesAtOnce) {
    // "y" echoes as "y", whose marker is another text; "\r\n" may hold its marker at once.
    ReplyCollector yes("y", "Network status changed,please wait...");
    EXPECT_EQ(yes.Add("[Y|N]:y\r\nNetwork status"), ReplyCollector::Progress::More);
    EXPECT_EQ(yes.Text(), "y\r\nNetwork status");
    EXPECT_EQ(yes.Add(" changed,please wait..."), ReplyCollector::Progress::Complete);
}

// A device that never stops sending: the reply ends at the limit, cut exactly there, and a
// marker beyond it is not seen; the reply is kept by its ends, handed over as it was held, not
// copied.
TEST(ReplyCollector, ReplyWithoutEndStopsAtTheLimit) {
    using Progress = ReplyCollector::Progress;
    ReplyCollector collector("ipaddress dhcp", "[Y|N]:");
    ASSERT_EQ(collector.Add("junk ipaddress dhcp\r\n"), Progress::More);
    const std::string megabyte(size_t{1} << 20, 'x');
    Progress progress = Progress::More;
    size_t fed = 0;
    while (progress == Progress::More && fed < 20) {
        progress = collector.Add(megabyte + (fed == 15 ? "[Y|N" : ""));
        ++fed;
    }
    EXPECT_EQ(progress, Progress::Full);
    EXPECT_EQ(fed, 16u);
    EXPECT_EQ(collector.Text().size() + collector.LeftOut(), ReplyCollector::kLimit);
    EXPECT_LE(collector.Text().size(), ReplyCollector::kKeptMost);
    EXPECT_EQ(collector.Text().substr(0, 16), "ipaddress dhcp\r\n");
    EXPECT_TRUE(collector.Text().ends_with("xxxx"));
    EXPECT_EQ(collector.Add("]:"), Progress::Full);
    const void* held = collector.Text().data();
    const size_t kept = collector.Text().size();
    const std::string taken = collector.Take();
    EXPECT_EQ(taken.size(), kept);
    EXPECT_EQ(static_cast<const void*>(taken.data()), held);
}

// A line editor's wrap of the echo at the terminal's edge: the reply holds the command's own
// bytes, so the checks that read it find the credentials whole, and the end marker after it
// still ends the reply.
TEST(ReplyCollector, HoldsAWrappedEchoAsTheCommand) {
    const std::string command =
        "pppoe username " + std::string(50, 'u') + " password " + std::string(20, 'p');
    ReplyCollector collector(command, "(config)#");
    EXPECT_EQ(collector.Add("\r\nIAD(config)#\x1b[6n" + command.substr(0, 68)),
              ReplyCollector::Progress::More);
    EXPECT_FALSE(collector.Echoed());
    EXPECT_EQ(collector.Add("\r\r\n" + command.substr(68) + "\r\n"),
              ReplyCollector::Progress::More);
    EXPECT_TRUE(collector.Echoed());
    EXPECT_EQ(collector.Text(), command + "\r\n");
    EXPECT_EQ(collector.Add("IAD(config)#"), ReplyCollector::Progress::Complete);
    EXPECT_EQ(collector.Take(), command + "\r\nIAD(config)#");
}

namespace {

// Today's rule on the whole text, for comparison: the collected text grows without a cut
// (up to the limit), and a text looked for counts when the whole reply holds it.
struct WholeReply {
    std::string command, marker;
    std::string text;
    bool echoed = false;

    ReplyCollector::Progress Add(std::string_view chunk) {
        const size_t room = ReplyCollector::kLimit - text.size();
        const bool cut = chunk.size() > room;
        text.append(chunk.substr(0, cut ? room : chunk.size()));
        if (!echoed) {
            const size_t at = text.find(command);
            if (at != std::string::npos) {
                echoed = true;
                text.erase(0, at);
            }
        }
        if (echoed && text.find(marker) != std::string::npos)
            return ReplyCollector::Progress::Complete;
        return cut || text.size() >= ReplyCollector::kLimit ? ReplyCollector::Progress::Full
                                                            : ReplyCollector::Progress::More;
    }
};

struct LongCase {
    const char* name;
    std::vector<std::string> parts;  // the device's output, read in pieces of every size
    std::vector<bool> holds;         // of kLookFor, as the whole reply holds them
    ReplyCollector::Progress end;
};

constexpr std::string_view kLookFor[] = {"[Y|N]:", "system will be resarted", "user@isp"};

// Made by doubling: the cases are built whenever the test program starts, once for each test
// it runs, so a byte at a time would cost every test of the program seconds under a sanitizer.
std::string Filler(size_t size, std::string_view pattern) {
    std::string bytes(pattern);
    while (bytes.size() < size)
        bytes.append(bytes);
    bytes.resize(size);
    return bytes;
}

using named_rows::PrintTo;

class LongReply : public ::testing::TestWithParam<LongCase> {};

constexpr size_t kMiB = size_t{1} << 20;

}  // namespace

// Replies of megabytes, read in pieces of every size: the progress and what the reply holds
// are those of the whole text, and the kept text is the whole one's first and last bytes.
TEST_P(LongReply, KeptByItsEndsFindsWhatTheWholeTextHolds) {
    const LongCase& c = GetParam();
    std::string stream;
    for (const std::string& part : c.parts)
        stream += part;
    ReplyCollector collector("ipaddress dhcp", "(config)#", kLookFor);
    WholeReply whole{"ipaddress dhcp", "(config)#", {}};
    uint32_t seed = 12345;
    ReplyCollector::Progress progress = ReplyCollector::Progress::More;
    for (size_t at = 0; at < stream.size() && progress == ReplyCollector::Progress::More;) {
        seed = seed * 1103515245u + 12345u;
        // Mostly reads of a socket's size, now and then one much larger.
        const size_t size = (seed >> 8) % 97 == 0 ? (seed >> 4) % (3 * kMiB) : (seed >> 16) % 1025;
        const std::string_view chunk = std::string_view(stream).substr(at, size);
        at += chunk.size();
        progress = collector.Add(chunk);
        ASSERT_EQ(progress, whole.Add(chunk)) << "after " << at << " bytes";
    }
    EXPECT_EQ(progress, c.end);
    for (size_t i = 0; i < std::size(kLookFor); ++i)
        EXPECT_EQ(collector.Holds(i), whole.text.find(kLookFor[i]) != std::string::npos)
            << kLookFor[i];
    EXPECT_EQ(std::vector<bool>({collector.Holds(0), collector.Holds(1), collector.Holds(2)}),
              c.holds);
    const std::string_view kept = collector.Text();
    ASSERT_EQ(kept.size() + collector.LeftOut(), whole.text.size());
    if (std::string(c.name) == "NothingFoundAcrossTheCut") {
        EXPECT_NE(kept.find("[Y|N]:"), std::string::npos) << "the cut is not where the case says";
    }
    if (whole.text.size() <= ReplyCollector::kKeptMost) {
        EXPECT_EQ(collector.LeftOut(), 0u);
        EXPECT_TRUE(kept == whole.text);
    } else {
        const size_t head = ReplyCollector::kHeadKept;
        EXPECT_GE(kept.size(), head + ReplyCollector::kTailKept);
        EXPECT_TRUE(kept.substr(0, head) == std::string_view(whole.text).substr(0, head));
        EXPECT_TRUE(kept.substr(head) ==
                    std::string_view(whole.text).substr(whole.text.size() - (kept.size() - head)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LongReply,
    ::testing::Values(
        // What the checks look for lies where the kept text leaves it out.
        LongCase{"TextsDeepInTheLeftOutMiddle",
                 {"junk\r\nipaddress dhcp\r\n", Filler(3 * kMiB, "0123456789abcdef"),
                  "system will be resarted", Filler(2 * kMiB, "abc"),
                  "Sure? [Y|N]:", Filler(3 * kMiB, "\r\n"), "IAD(config)#"},
                 {true, true, false},
                 ReplyCollector::Progress::Complete},
        // The head ends with all of the marker but its last byte, which is every byte after
        // the next: the text as kept holds the marker across the cut, the reply does not.
        LongCase{"NothingFoundAcrossTheCut",
                 {"ipaddress dhcp", Filler(kMiB - 19, "-"), "[Y|N]", "x", Filler(6 * kMiB, ":"),
                  "(config)#"},
                 {false, false, false},
                 ReplyCollector::Progress::Complete},
        // Before the echo it counts for nothing; an echo after megabytes still starts the reply.
        LongCase{"EchoAfterMegabytesOfOutput",
                 {Filler(2 * kMiB, "x"), "[Y|N]: user@isp", Filler(3 * kMiB, "y"),
                  "ipaddress dhcp\r\n", "Continue? [Y|N]:", Filler(kMiB, "z"), "IAD(config)#"},
                 {true, false, false},
                 ReplyCollector::Progress::Complete},
        // Without an echo the reply is everything, and everything counts.
        LongCase{"NoEchoEver",
                 {"[Y|N]:", Filler(5 * kMiB, "-"), "user@isp", Filler(2 * kMiB, "-")},
                 {true, false, true},
                 ReplyCollector::Progress::More},
        // Past the limit nothing counts any more.
        LongCase{"ReachesTheLimit",
                 {"ipaddress dhcp", Filler(15 * kMiB, "."), "user@isp", Filler(2 * kMiB, "."),
                  "system will be resarted(config)#"},
                 {false, false, true},
                 ReplyCollector::Progress::Full}),
    RowName);
