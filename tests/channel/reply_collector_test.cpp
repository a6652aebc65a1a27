#include "channel/reply_collector.h"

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
// marker beyond it is not seen; the text is handed over as it was held, not copied.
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
    EXPECT_EQ(collector.Text().size(), ReplyCollector::kLimit);
    EXPECT_EQ(collector.Text().substr(0, 16), "ipaddress dhcp\r\n");
    EXPECT_EQ(collector.Add("]:"), Progress::Full);
    const void* held = collector.Text().data();
    const std::string taken = collector.Take();
    EXPECT_EQ(taken.size(), ReplyCollector::kLimit);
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
