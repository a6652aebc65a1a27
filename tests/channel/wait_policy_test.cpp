#include "channel/wait_policy.h"
#include "named_rows.h"

#include <gtest/gtest.h>

namespace {

struct QuietCase {
    const char* name;
    WaitPolicy policy;
    int emptyPolls;
    long long now, startedAt, silentSince;
    QuietStep step;
    long long idleMs = 0;
};

using named_rows::PrintTo;

class QuietTable : public ::testing::TestWithParam<QuietCase> {};

TEST_P(QuietTable, CountFloorAndCeilingsTogether) {
    const QuietCase& c = GetParam();
    const QuietDecision d = JudgeQuiet(c.policy, c.emptyPolls, c.now, c.startedAt, c.silentSince);
    EXPECT_EQ(d.step, c.step);
    EXPECT_EQ(d.idleMs, c.idleMs);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, QuietTable,
    ::testing::Values(
        // The login: a count used up early waits out the floor from the last chunk, and only
        // the rest of it.
        QuietCase{"LoginCountBeforeFloor", waits::kLogin, 1'200'000, 1'000, 0, 0, QuietStep::Idle,
                  4'000},
        QuietCase{"LoginFloorFromTheLastChunk", waits::kLogin, 1'200'000, 7'000, 0, 3'000,
                  QuietStep::Idle, 1'000},
        QuietCase{"LoginCountAndFloorDone", waits::kLogin, 1'200'000, 5'000, 0, 0,
                  QuietStep::Silent},
        QuietCase{"LoginFloorDoneCountNot", waits::kLogin, 1'199'999, 9'000, 0, 0, QuietStep::Poll},
        QuietCase{"LoginIdleNeverPassesTheCeiling", waits::kLogin, 1'200'000, 28'000, 0, 27'000,
                  QuietStep::Idle, 2'000},
        QuietCase{"LoginCeilingWhateverTheCount", waits::kLogin, 3, 30'000, 0, 29'999,
                  QuietStep::Ceiling},
        QuietCase{"LoginCeilingAfterSilenceAsLongAsTheFloorIsSilence", waits::kLogin, 3, 30'000, 0,
                  25'000, QuietStep::Silent},
        QuietCase{"ConfigCeilingWhileTheDeviceTrickles", waits::kConfigMode, 10, 30'000, 0, 29'000,
                  QuietStep::Ceiling},
        // Configuration mode: its floor runs from "enable", chunks or not.
        QuietCase{"ConfigFloorFromTheStart", waits::kConfigMode, 600'000, 9'000, 0, 8'900,
                  QuietStep::Idle, 1'000},
        QuietCase{"ConfigFloorDone", waits::kConfigMode, 600'001, 10'000, 0, 9'999,
                  QuietStep::Silent},
        // An exchange has no floor: its count is the silence, with its pauses.
        QuietCase{"ExchangeCountIsEnough", waits::kExchange, 120'000, 130, 0, 0, QuietStep::Silent},
        QuietCase{"ExchangeCeilingFromTheFirstSend", waits::kExchange, 10, 180'000, 0, 179'990,
                  QuietStep::Ceiling},
        // The closing lines stop after two seconds of silence, long before their count.
        QuietCase{"ClosingLineShortSilence", waits::kClosingLine, 1'500, 2'300, 0, 300,
                  QuietStep::Silent},
        QuietCase{"ClosingLineStillTalking", waits::kClosingLine, 1'500, 2'300, 0, 1'000,
                  QuietStep::Poll}),
    RowName);

}  // namespace
