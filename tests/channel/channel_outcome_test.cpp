// Which outcome each end of the channel is: at the opening and at the apply, where an IAD
// that no longer answers has gone away rather than never been there.
#include "channel/channel_outcome.h"

#include <gtest/gtest.h>

#include "named_rows.h"

namespace {

using named_rows::PrintTo;

// An opening that succeeded is no end of the channel, so its row expects an empty optional instead
// of an outcome.
struct OpeningCase {
    const char* name;
    ChannelOpening opening;
    std::optional<ChannelOutcome> outcome;
};

class OpeningOutcome : public ::testing::TestWithParam<OpeningCase> {};

TEST_P(OpeningOutcome, Is) {
    EXPECT_EQ(OutcomeOf(GetParam().opening), GetParam().outcome);
}

using R = ChannelOpenResult;
using L = LoginFailure;
using O = ChannelOutcome;

// A login that failed without a reason becomes NoCommandLine, while a login that worked but was
// followed by a failed setup becomes NoConfigMode. Rows that give no login failure leave that
// field to its default.
INSTANTIATE_TEST_SUITE_P(
    Openings, OpeningOutcome,
    ::testing::Values(OpeningCase{"Opened", {R::Opened}, std::nullopt},
                      OpeningCase{"NoIad", {R::LoginFailed, L::NoIad}, O::NoIad},
                      OpeningCase{"Busy", {R::LoginFailed, L::Busy}, O::Busy},
                      OpeningCase{"Refused", {R::LoginFailed, L::Refused}, O::LoginRefused},
                      OpeningCase{"NoSocket", {R::LoginFailed, L::NoSocket}, O::NoSocket},
                      OpeningCase{
                          "LoginWithoutReason", {R::LoginFailed, L::None}, O::NoCommandLine},
                      OpeningCase{"NoConfigMode", {R::SetupFailed}, O::NoConfigMode}),
    RowName);

// The same idea as OpeningCase for the apply, but the outcome is not optional, since success has
// one too: Configured.
struct SequenceCase {
    const char* name;
    SequenceResult result;
    ChannelOutcome outcome;
};

class SequenceOutcomeOf : public ::testing::TestWithParam<SequenceCase> {};

// OutcomeOf is overloaded: here it takes the result of a whole sequence, above it took that of an
// opening.
TEST_P(SequenceOutcomeOf, Is) {
    EXPECT_EQ(OutcomeOf(GetParam().result), GetParam().outcome);
}

using S = SequenceOutcome;

// A sequence can fail in a reply (Failed) or because no channel could be had for it (NoChannel).
// In the second case the login failure decides, as at the opening, with one difference: NoIad
// becomes GoneAtApply. The NotTaken row also fills in the step and the end of the wait, which the
// NoChannel rows leave out.
INSTANTIATE_TEST_SUITE_P(
    Sequences, SequenceOutcomeOf,
    ::testing::Values(
        SequenceCase{"Succeeded", {S::Succeeded}, O::Configured},
        SequenceCase{"NotTaken",
                     {S::Failed, L::None, SequenceStep::Confirmation, ExchangeEnd::LinkLost},
                     O::NotTaken},
        SequenceCase{"GoneAway", {S::NoChannel, L::NoIad}, O::GoneAtApply},
        SequenceCase{"NewLoginBusy", {S::NoChannel, L::Busy}, O::Busy},
        SequenceCase{"NewLoginRefused", {S::NoChannel, L::Refused}, O::LoginRefused},
        SequenceCase{"NewLoginWithoutSocket", {S::NoChannel, L::NoSocket}, O::NoSocket},
        SequenceCase{"NewLoginWithoutConfigMode", {S::NoChannel, L::None}, O::NoCommandLine}),
    RowName);

// An IAD gone at the apply is told as not found, but is no "no IAD" status: it was there.
TEST(ChannelOutcomeTable, AnIadGoneAtTheApplyFailsWithTheNoIadMessage) {
    // GoneAtApply borrows from two rows of the table: message and English text from NoIad, status
    // from NotTaken. The last check keeps those two statuses apart, for otherwise the one before
    // it would prove nothing.
    EXPECT_EQ(ReportOf(O::GoneAtApply).message, ReportOf(O::NoIad).message);
    EXPECT_STREQ(ReportOf(O::GoneAtApply).english, ReportOf(O::NoIad).english);
    EXPECT_EQ(ReportOf(O::GoneAtApply).status, ReportOf(O::NotTaken).status);
    EXPECT_NE(ReportOf(O::NoIad).status, ReportOf(O::NotTaken).status);
}

// Every end of a device has one cause word; a reply that lacked what it had to hold is told by
// how its wait ended, and only what a new attempt can mend is tried again.
TEST(ChannelOutcomeTable, CauseWordsAndWhatARetryMends) {
    struct Case {
        const char* name;
        SequenceResult result;
        const char* word;
        bool retry;
    };
    // Builds a sequence that failed at its confirmation, so that these rows differ only in how the
    // wait ended.
    const auto failed = [](ExchangeEnd end) {
        return SequenceResult{S::Failed, L::None, SequenceStep::Confirmation, end};
    };
    // Found and TooLarge both count as the device saying no, and a retry does not mend that.
    // Silent and Ceiling share "no-reply", and a retry does. NoIad at the apply reads "hung-up",
    // not "no-iad", because the device had answered before.
    for (const Case& c : {
             Case{"Configured", {S::Succeeded}, "configured", false},
             Case{"SaidNo", failed(ExchangeEnd::Found), "said-no", false},
             Case{"Flooded", failed(ExchangeEnd::TooLarge), "said-no", false},
             Case{"Silent", failed(ExchangeEnd::Silent), "no-reply", true},
             Case{"Slow", failed(ExchangeEnd::Ceiling), "no-reply", true},
             Case{"Closed", failed(ExchangeEnd::Closed), "hung-up", true},
             Case{"LinkLost", failed(ExchangeEnd::LinkLost), "link-lost", true},
             Case{"GoneAtApply", {S::NoChannel, L::NoIad}, "hung-up", true},
             Case{"NewLoginBusy", {S::NoChannel, L::Busy}, "busy", true},
             Case{"NewLoginRefused", {S::NoChannel, L::Refused}, "refused-login", false},
             Case{"NewLoginWithoutConfigMode", {S::NoChannel, L::None}, "no-reply", true},
         }) {
        SCOPED_TRACE(c.name);
        // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
        // addresses.
        EXPECT_STREQ(CauseWord(CauseOf(c.result)), c.word);
        EXPECT_EQ(RetryMends(CauseOf(c.result)), c.retry);
    }
    // At the opening.
    EXPECT_STREQ(CauseWord(CauseOf(O::NoIad)), "no-iad");
    // From here on CauseOf is given a ChannelOutcome instead of a SequenceResult. NoSocket shares
    // its word with NoIad, and NoConfigMode is told as "no-reply".
    EXPECT_STREQ(CauseWord(CauseOf(O::LoginRefused)), "refused-login");
    EXPECT_STREQ(CauseWord(CauseOf(O::Busy)), "busy");
    EXPECT_STREQ(CauseWord(CauseOf(O::NoSocket)), "no-iad");
    EXPECT_STREQ(CauseWord(CauseOf(O::NoConfigMode)), "no-reply");
    // No outcome in these tables leads to Interrupted, so its word and its retry answer are
    // checked on the cause itself.
    EXPECT_STREQ(CauseWord(Cause::Interrupted), "interrupted");
    EXPECT_FALSE(RetryMends(Cause::NoIad));
    EXPECT_FALSE(RetryMends(Cause::Interrupted));
}

TEST(ChannelOutcomeTable, EnglishLinesNameTheAddressWhereTheySayIt) {
    // The address passed in appears only in a text that has a place for it: Configured is given
    // the same address and does not show it.
    EXPECT_EQ(EnglishLine(O::NoConfigMode, "1.1.1.1"),
              "The IAD at 1.1.1.1 did not reach configuration mode; try again.");
    EXPECT_EQ(EnglishLine(O::Configured, "1.1.1.1"), "The IAD is set up.");
    // An outcome may have no English line of its own; the result is then an empty string, which
    // callers must expect.
    EXPECT_EQ(EnglishLine(O::NoCommandLine, "1.1.1.1"), "");
    EXPECT_EQ(OutcomeMessageEnglish(string_id::kLoginRefused),
              "The IAD refused the login; check the login name and password settings.");
    // The lookup by message id knows the channel's messages only. An id from elsewhere, or 0,
    // gives an empty string.
    EXPECT_EQ(OutcomeMessageEnglish(string_id::kNoPppoeUser), "");  // an input rule's
    EXPECT_EQ(OutcomeMessageEnglish(0), "");
}

}  // namespace
