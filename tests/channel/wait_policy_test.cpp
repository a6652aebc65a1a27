#include "channel/wait_policy.h"
#include "named_rows.h"

#include <gtest/gtest.h>

#include <climits>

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

// The count runs at the rate its bound stands for: it is used up when the floor is (or, with
// a pause, after a pause per poll), so each wait's count means the time it always meant.
struct RateCase {
    const char* name;
    WaitPolicy policy;
    long long silentMs;
    int emptyPolls;
};

class CountRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(CountRate, CountsThePollsOfTheSilenceAndBack) {
    const RateCase& c = GetParam();
    EXPECT_EQ(EmptyPollsIn(c.policy, c.silentMs), c.emptyPolls);
    EXPECT_EQ(SilenceOf(c.policy, c.emptyPolls), c.silentMs);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, CountRate,
    ::testing::Values(RateCase{"LoginFloorIsItsCount", waits::kLogin, 5'000, 1'200'000},
                      RateCase{"LoginMillisecond", waits::kLogin, 1, 240},
                      RateCase{"ConfigModeFloorIsItsCount", waits::kConfigMode, 10'000, 600'000},
                      RateCase{"ResyncAsTheLogin", waits::kResync, 5'000, 1'200'000},
                      RateCase{"ExchangePollPerPause", waits::kExchange, 120'000, 120'000},
                      RateCase{"ClosingLinePollPerPause", waits::kClosingLine, 7, 7},
                      RateCase{"NoSilenceNoPolls", waits::kLogin, 0, 0}),
    RowName);

TEST(CountRate, PartOfAMillisecondRoundsUpAndTheCountStopsAtItsTop) {
    EXPECT_EQ(SilenceOf(waits::kLogin, 1), 1);
    EXPECT_EQ(SilenceOf(waits::kLogin, 241), 2);
    EXPECT_EQ(EmptyPollsIn(waits::kLogin, 1LL << 40), INT_MAX);
    EXPECT_EQ(EmptyPollsIn(waits::kLogin, -5), 0);
}

// How long an empty poll waits for bytes: up to whatever comes first of the count, the floor
// and the ceilings; nothing once the wait is over.
struct WaitCase {
    const char* name;
    WaitPolicy policy;
    int emptyPolls;
    long long now, startedAt, silentSince;
    long long waitMs;
};

class QuietWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(QuietWait, UntilTheNextThingThatCanEndIt) {
    const WaitCase& c = GetParam();
    EXPECT_EQ(QuietWaitMs(c.policy, c.emptyPolls, c.now, c.startedAt, c.silentSince), c.waitMs);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, QuietWait,
    ::testing::Values(
        WaitCase{"LoginAtItsStartWaitsTheWholeCount", waits::kLogin, 0, 0, 0, 0, 5'000},
        WaitCase{"LoginAfterAChunkTheRestOfItsCount", waits::kLogin, 240'000, 9'000, 0, 8'000,
                 4'000},
        WaitCase{"LoginCountUsedUpTheRestOfTheFloor", waits::kLogin, 1'200'000, 7'000, 0, 3'000,
                 1'000},
        WaitCase{"LoginNeverPastItsCeiling", waits::kLogin, 0, 28'000, 0, 28'000, 2'000},
        WaitCase{"ExchangeCountAfterItsPauses", waits::kExchange, 0, 300, 0, 300, 120'000},
        WaitCase{"ExchangeNearItsCeiling", waits::kExchange, 10, 179'000, 0, 178'990, 1'000},
        WaitCase{"ClosingLineItsShortSilence", waits::kClosingLine, 500, 800, 0, 300, 1'500},
        WaitCase{"AtLeastAMillisecond", waits::kLogin, 1'199'999, 4'999, 0, 0, 1},
        WaitCase{"SilentNoWait", waits::kLogin, 1'200'000, 5'000, 0, 0, 0},
        WaitCase{"CeilingNoWait", waits::kExchange, 10, 180'000, 0, 179'990, 0}),
    RowName);

}  // namespace
