// The reply text's own store against a plain string: the same bytes whatever the sizes,
// across its first mapping, its growth and the steps in which it hands itself over.
#include "channel/growing_text.h"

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

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

std::string Pattern(size_t size, size_t seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + seed * 7) % 251);
    return bytes;
}

class GrowingTextTable : public ::testing::TestWithParam<Case> {};

TEST_P(GrowingTextTable, HoldsAndHandsOverExactlyThePlainBytes) {
    const Case& c = GetParam();
    GrowingText text;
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

constexpr size_t kStep = 64 * 4096;  // the hand-over step

INSTANTIATE_TEST_SUITE_P(Sizes, GrowingTextTable,
                         ::testing::Values(Case{"Nothing", {}, 0}, Case{"EmptyPieces", {0, 0}, 0},
                                           Case{"EraseFromNothing", {0, 5}, 3},
                                           Case{"OneByte", {1}, 0}, Case{"EraseAll", {100, 7}, 100},
                                           Case{"EraseMoreThanHeld", {10, 3}, 50},
                                           Case{"PastTheFirstMapping", {1024, 65536, 1}, 17},
                                           Case{"JustUnderAStep", {kStep - 1}, 0},
                                           Case{"ExactlyAStep", {kStep}, 0},
                                           Case{"StepAndAByte", {kStep, 1}, 0},
                                           Case{"ManyChunks", std::vector<size_t>(4200, 1024), 999},
                                           Case{"SeveralSteps", {3 * kStep + 5, kStep}, kStep + 3},
                                           // from a plain string into pages of its own
                                           Case{"IntoPagesAfterAnErase", {100000, 50000}, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Out of memory while a reply grows: the append fails, and what was held stays as it was.
TEST(GrowingText, AppendThatFindsNoMemoryFailsAndKeepsTheText) {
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
    GrowingText text;
    ASSERT_TRUE(text.Append(Pattern(1000, 1)));
    const std::string big(size_t{64} << 20, 'b');  // made before the limit
    rlimit saved{};
    getrlimit(RLIMIT_AS, &saved);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(vmSizeBytes() + (8 << 20));
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    const bool grew = text.Append(big);
    setrlimit(RLIMIT_AS, &saved);
    EXPECT_FALSE(grew);
    EXPECT_EQ(text.View(), Pattern(1000, 1));
#endif
}
