#include "channel/login_dialogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel/login_outcome.h"
#include "named_rows.h"

namespace {

using Verdict = LoginDialogue::Verdict;

void Feed(LoginDialogue& dialogue, const std::string& chunk, std::string* out, Verdict* verdict) {
    const LoginDialogue::Step step = dialogue.Judge(chunk);
    *out += step.sendName ? "N" : "";
    *out += step.sendPassword ? "P" : "";
    *verdict = step.verdict;
}

// What the dialogue did with a run of chunks: "N" for a name sent, "P" for a password sent,
// then the verdict that ended it (or "wait").
std::string Play(const std::vector<std::string>& chunks) {
    LoginDialogue dialogue;
    std::string out;
    for (const std::string& chunk : chunks) {
        Verdict verdict = Verdict::Wait;
        Feed(dialogue, chunk, &out, &verdict);
        switch (verdict) {
            case Verdict::Wait:
                continue;
            case Verdict::Busy:
                return out + " busy";
            case Verdict::LoggedIn:
                return out + " in";
            case Verdict::NameRefused:
                return out + " refused";
        }
    }
    return out + " wait";
}

struct DialogueCase {
    const char* name;
    std::vector<std::string> chunks;
    const char* outcome;
};

using named_rows::PrintTo;

class DialogueTable : public ::testing::TestWithParam<DialogueCase> {};

TEST_P(DialogueTable, AnswersTheNameAndThePasswordOnceEachAndNothingAfterThePassword) {
    EXPECT_EQ(Play(GetParam().chunks), GetParam().outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Chunks, DialogueTable,
    ::testing::Values(
        DialogueCase{"Plain", {"Login name:", "password:", "\r\nIAD>"}, "NP in"},
        DialogueCase{"PromptsSplitAcrossReads",
                     {"\r\nLogin na", "me:", "pass", "word", ":", "\r\nIA", "D>"},
                     "NP in"},
        DialogueCase{"EveryByteAlone",
                     {"n", "a", "m", "e", ":", "p", "a", "s", "s", "w", "o", "r", "d", ":", ">"},
                     "NP in"},
        // The bytes carried over to find a split marker never answer it a second time.
        DialogueCase{"CarriedPromptNotAnsweredAgain",
                     {"Login name:", "r", "o", "password:", "x"},
                     "NP wait"},
        DialogueCase{
            "RefusalSplitAcrossReads", {"name:", "password:", "\r\nlogi", "ned!"}, "NP busy"},
        DialogueCase{"TooManySplit", {"too ma", "ny!"}, " busy"},
        // The name prompt again before any password prompt: the device refuses the name, and
        // gets no password it did not ask for.
        DialogueCase{"NameAskedAgainIsARefusal", {"name:", "name:", "password:", ">"}, "N refused"},
        DialogueCase{"UserNotExist",
                     {"\r\nLogin name:", "root\r\nUser not exist!\r\n\r\nLogin name:"},
                     "N refused"},
        DialogueCase{
            "NameAgainSplitAcrossReads", {"Login name:", "\r\nLogin na", "me:"}, "N refused"},
        DialogueCase{"NameAndPasswordAgainInOneChunkAreBothAnswered",
                     {"name:", "\r\nname:password:", ">"},
                     "NNP in"},
        DialogueCase{"BusyWinsOverTheRefusal", {"name:", "logined!\r\nname:"}, "N busy"},
        DialogueCase{"LoggedInPromptWinsOverTheNameAgain", {"name:", "name:\r\nIAD>"}, "N in"},
        DialogueCase{
            "PasswordAskedFirstThenNothingIsAnswered", {"password:", "\r\nLogin name:"}, "P wait"},
        // A Linux login: its prompts count where they end the text so far, white space aside.
        DialogueCase{"LinuxLogin",
                     {"\r\nDebian GNU/Linux 12\r\n\r\nIAD login: ", "root\r\n", "Password: ",
                      "\r\nLast login: Mon Jan  1 10:00:00 from 192.168.100.2\r\nIAD>"},
                     "NP in"},
        DialogueCase{"LinuxPromptsSplitAcrossReads",
                     {"IAD log", "in", ": ", "root\r\nPass", "word", ":", " ", "\r\nIAD>"},
                     "NP in"},
        DialogueCase{"LinuxPromptsFollowedByALineEnd",
                     {"IAD login: \r\n", "root\r\n\r\nPassword: \r\n", "\r\nIAD>"},
                     "NP in"},
        DialogueCase{"LastLoginLineInTheBannerIsNoPrompt",
                     {"Last login: Mon Jan  1 from 192.168.100.2\r\nWelcome\r\n", "IAD login: "},
                     "N wait"},
        DialogueCase{"BannerReadUpToItsLoginWordIsNoPromptOnceMoreFollows",
                     {"Last login: Mon", " from 192.168.100.2\r\nIAD login: "},
                     "N wait"},
        DialogueCase{
            "WordsAfterTheLinuxPromptInTheSameChunk", {"the IAD login: is root\r\n"}, " wait"},
        DialogueCase{
            "WhiteSpaceAloneBringsTheLinuxPromptNotAgain", {"IAD login: ", "\r\n", "  "}, "N wait"},
        DialogueCase{"LinuxNameRefused",
                     {"IAD login: ", "root\r\nUser unknown\r\n\r\nIAD login: "},
                     "N refused"},
        DialogueCase{"LinuxPromptsAreCaseSensitive", {"LOGIN: ", "password: "}, "P wait"},
        // Devices that log in fine, whatever their banners hold.
        DialogueCase{"BannerNamesTheDevice",
                     {"Login name:", "password:", "\r\nWelcome! Device name: IAD-100\r\nIAD>"},
                     "NP in"},
        DialogueCase{"LastLoginLineNamesTheUser",
                     {"Login name:", "password:",
                      "\r\nLast login: user name: root from 192.168.100.2\r\n", "IAD>"},
                     "NP in"},
        DialogueCase{"PasswordLineRedrawnWithItsLength",
                     {"Login name:", "password:", "\rpassword:*****\r\n", "IAD>"},
                     "NP in"},
        DialogueCase{
            "BannerBeforeTheLoginHoldsBothPrompts",
            {"\r\nWelcome. Default password: see label\r\nLogin name:", "password:", "\r\nIAD>"},
            "NP in"},
        DialogueCase{"PasswordPromptPrintedTwice",
                     {"Login name:", "password:", "\r\npassword:", ">"},
                     "NP in"},
        // Asked again after the password: nothing more is sent; how the attempt ends judges.
        DialogueCase{"AskedAgainAfterThePassword",
                     {"name:", "password:", "\r\nLogin incorrect\r\nLogin name:"},
                     "NP wait"},
        DialogueCase{
            "BusyAfterThePassword", {"name:", "password:", "logined!\r\nname:"}, "NP busy"},
        DialogueCase{"BusyWinsOverTheLoggedInPrompt", {"logined!\r\nIAD>"}, " busy"},
        DialogueCase{"NameAndLoggedInPromptInOneChunk", {"name:\r\nIAD>"}, "N in"}),
    RowName);

// The chunks give what the device said and the facts give how the attempt stopped. Both are
// needed: the same name prompt after the password is a refusal when silence follows, but not when
// the ceiling ends the attempt.
struct EndCase {
    const char* name;
    std::vector<std::string> chunks;  // none of them ends the attempt
    AttemptFacts facts;
    LoginOutcome outcome;
    LoginReason reason;
};

class AttemptEndTable : public ::testing::TestWithParam<EndCase> {};

TEST_P(AttemptEndTable, RefusedOnlyAtAPromptOrAHangUpAfterThePassword) {
    const EndCase& c = GetParam();
    LoginDialogue dialogue;
    // Feed needs a place to append the letters. They are not compared here, since the first table
    // covers what is sent.
    std::string sent;
    for (const std::string& chunk : c.chunks) {
        Verdict verdict = Verdict::Wait;
        Feed(dialogue, chunk, &sent, &verdict);
        // Stops the test at a chunk that would have ended the attempt by itself, because the
        // conclusion below is meant for a dialogue that was still waiting.
        ASSERT_EQ(verdict, Verdict::Wait) << chunk;
    }
    const LoginConclusion conclusion = ConcludeAttempt(dialogue, c.facts);
    EXPECT_EQ(conclusion.outcome, c.outcome);
    EXPECT_EQ(conclusion.reason, c.reason);
}

// The second value is false in the NoConnection row, which gives NotConnected. The third is 7 in
// the OnlyNegotiation row, where it turns Silent into OnlyNegotiation although no text came in
// either case.
constexpr AttemptFacts kSilence{AttemptEnd::Silence, true, 0};
constexpr AttemptFacts kClosed{AttemptEnd::Closed, true, 0};
constexpr AttemptFacts kCeiling{AttemptEnd::Ceiling, true, 0};
using O = LoginOutcome;
using R = LoginReason;

INSTANTIATE_TEST_SUITE_P(
    Attempts, AttemptEndTable,
    ::testing::Values(
        EndCase{"SilentAtTheNamePromptAfterThePassword",
                {"name:", "password:", "\r\nLogin incorrect\r\nLogin name: "},
                kSilence,
                O::Refused,
                R::AskedAgain},
        EndCase{"SilentAtThePasswordPromptWithWhiteSpaceAfterIt",
                {"name:", "password:", "Login incorrect\r\npassword:", "\r\n", "  "},
                kSilence,
                O::Refused,
                R::AskedAgain},
        EndCase{"PromptSplitAcrossReadsAfterThePassword",
                {"name:", "password:", "\r\nLogin na", "me:"},
                kSilence,
                O::Refused,
                R::AskedAgain},
        EndCase{"HungUpAfterThePassword",
                {"name:", "password:", "\r\nLogin incorrect\r\n"},
                kClosed,
                O::Refused,
                R::ClosedAfterPassword},
        EndCase{"BannerThenSilence",
                {"name:", "password:", "\r\nLast login: user name: root\r\n"},
                kSilence,
                O::NoAnswer,
                R::NoLoggedInPrompt},
        EndCase{"PromptWordsInTheMiddleOfALine",
                {"name:", "password:", "Login name: is wrong"},
                kSilence,
                O::NoAnswer,
                R::NoLoggedInPrompt},
        EndCase{
            "LinuxLoginIncorrect",
            {"IAD login: ", "root\r\n", "Password: ", "\r\n", "\r\nLogin incorrect\r\nIAD login: "},
            kSilence,
            O::Refused,
            R::AskedAgain},
        // The prompt the password answered is not asked again by the line end after it.
        EndCase{"LinuxPasswordPromptBeforeThePasswordDoesNotCount",
                {"IAD login: ", "root\r\nPassword: ", "\r\n"},
                kSilence,
                O::NoAnswer,
                R::NoLoggedInPrompt},
        EndCase{"NoPromptAcrossWhiteSpace",
                {"name:", "password:", "pass", " word:"},
                kSilence,
                O::NoAnswer,
                R::NoLoggedInPrompt},
        EndCase{"TalkingWithoutEndIsNoRefusal",
                {"name:", "password:", "Login name:"},
                kCeiling,
                O::NoAnswer,
                R::TalkedTooLong},
        EndCase{"HungUpBeforeThePassword",
                {"Login name:"},
                kClosed,
                O::NoAnswer,
                R::ClosedBeforePassword},
        EndCase{"NoConnection", {}, {AttemptEnd::Closed, false, 0}, O::NoAnswer, R::NotConnected},
        EndCase{"ConnectedAndSilent", {}, kSilence, O::NoAnswer, R::Silent},
        EndCase{
            "OnlyNegotiation", {}, {AttemptEnd::Silence, true, 7}, O::NoAnswer, R::OnlyNegotiation},
        EndCase{"TextWithoutAPrompt", {"Welcome\r\n"}, kSilence, O::NoAnswer, R::TextWithoutPrompt},
        EndCase{"TextWithoutAPromptUntilTheCeiling",
                {"...."},
                kCeiling,
                O::NoAnswer,
                R::TextWithoutPrompt}),
    RowName);

TEST(LoginDialogue, KeepsTheAttemptsLastTextToShow) {
    LoginDialogue dialogue;
    dialogue.Judge(std::string(100, 'a'));
    dialogue.Judge("Welcome\r\n");
    // Counts all the text judged, not just what is kept: 100 letters and the 9 bytes of
    // "Welcome\r\n".
    EXPECT_EQ(dialogue.TextBytes(), 109u);
    // The last 80 bytes are kept, across chunks: the 9 new bytes push out the oldest letters and
    // leave 71 of the 100.
    EXPECT_EQ(dialogue.LastText(), std::string(71, 'a') + "Welcome\r\n");
}

}  // namespace
