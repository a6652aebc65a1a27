// The reply text's own store against a plain string: the same bytes whatever the sizes,
// through its doubling, its reserved room and past that room; and what it promises on top: a
// hand-over without a copy, and copies bounded however long the text grows.
#include "channel/growing_text.h"
#include "named_rows.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* name;
    std::vector<size_t> appends;  // sizes appended in turn
    size_t eraseAfterFirst;       // bytes dropped from the front after the first append
};

using named_rows::PrintTo;

std::string Pattern(size_t size, size_t seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + seed * 7) % 251);
    return bytes;
}

constexpr size_t kRoom = size_t{1} << 20;
constexpr size_t kDoubling = GrowingText::kDoublingUpTo;

class GrowingTextTable : public ::testing::TestWithParam<Case> {};

TEST_P(GrowingTextTable, HoldsAndHandsOverExactlyThePlainBytes) {
    const Case& c = GetParam();
    GrowingText text(kRoom);
    std::string plain;
    for (size_t i = 0; i < c.appends.size(); ++i) {
        const std::string piece = Pattern(c.appends[i], i);
        text.Append(piece);
        plain += piece;
        if (i == 0) {
            text.EraseFront(c.eraseAfterFirst);
            plain.erase(0, std::min(c.eraseAfterFirst, plain.size()));
        }
        ASSERT_EQ(text.Size(), plain.size());
        ASSERT_TRUE(text.View() == plain);
    }
    EXPECT_TRUE(text.Take() == plain);
    EXPECT_EQ(text.Size(), 0u);
    EXPECT_TRUE(text.View().empty());
    text.Append("again");  // usable after the hand-over
    EXPECT_EQ(text.Take(), "again");
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, GrowingTextTable,
    ::testing::Values(Case{"Nothing", {}, 0}, Case{"EmptyPieces", {0, 0}, 0},
                      Case{"EraseFromNothing", {0, 5}, 3}, Case{"OneByte", {1}, 0},
                      Case{"EraseAll", {100, 7}, 100}, Case{"EraseMoreThanHeld", {10, 3}, 50},
                      Case{"PastTheStringsInlineBytes", {15, 1}, 0},
                      Case{"JustUnderTheDoublingLimit", {kDoubling - 1}, 0},
                      Case{"OneAppendPastTheDoublingLimit", {kDoubling + 1, 3}, 0},
                      Case{"IntoTheRoomByChunks", std::vector<size_t>(100, 1024), 16},
                      Case{"IntoTheRoomAfterAnErase", {60000, 10000}, 10},
                      Case{"FillsTheRoomExactly", {kRoom - 1, 1}, 0},
                      Case{"PastTheRoom", {kRoom - 5, 10, kRoom}, 0},
                      Case{"ManyChunksPastTheRoom", std::vector<size_t>(4200, 1024), 999}),
    RowName);

}  // namespace

// A reply of megabytes in the socket's chunks: the text is copied only while it is short, never
// once it has its room, and the hand-over gives away the very buffer that was filled.
TEST(GrowingText, CopiesOnlyWhileShortAndHandsOverItsOwnBuffer) {
    GrowingText text(kRoom);
    const std::string chunk = Pattern(1024, 3);
    const char* at = nullptr;
    size_t copied = 0;  // bytes the text held whenever it moved
    size_t movesInTheRoom = 0;
    while (text.Size() + chunk.size() <= kRoom) {
        const size_t held = text.Size();
        ASSERT_TRUE(text.Append(chunk));
        if (text.View().data() != at) {
            copied += held;
            movesInTheRoom += held > kDoubling ? 1 : 0;
            at = text.View().data();
        }
    }
    EXPECT_EQ(movesInTheRoom, 0u);
    EXPECT_LE(copied, 2 * kDoubling);
    const std::string taken = text.Take();
    EXPECT_EQ(static_cast<const void*>(taken.data()), static_cast<const void*>(at));
    EXPECT_EQ(taken.size(), kRoom / chunk.size() * chunk.size());
}

// Out of memory while a reply grows: a room that cannot be reserved only costs copies, and an
// append whose bytes find no memory fails with what was held kept as it was.
TEST(GrowingText, WithoutMemoryForItsRoomGrowsByDoublingAndFailsOnlyForWantOfTheBytes) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve address space of their own";
#else
    auto vmSizeBytes = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.compare(0, 7, "VmSize:") == 0)
                return std::stol(line.substr(7)) * 1024;
        return -1L;
    };
    GrowingText text(size_t{256} << 20);  // far more room than the limit below leaves
    ASSERT_TRUE(text.Append(Pattern(1000, 1)));
    const std::string middle = Pattern(kDoubling * 2, 2);
    const std::string big(size_t{64} << 20, 'b');  // made before the limit
    rlimit saved{};
    getrlimit(RLIMIT_AS, &saved);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(vmSizeBytes() + (8 << 20));
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    const bool grewWithoutRoom = text.Append(middle);
    const bool grewPastMemory = text.Append(big);
    setrlimit(RLIMIT_AS, &saved);
    EXPECT_TRUE(grewWithoutRoom);
    EXPECT_FALSE(grewPastMemory);
    EXPECT_TRUE(text.View() == Pattern(1000, 1) + middle);
#endif
}
