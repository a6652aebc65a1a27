#include "channel/login_dialogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Verdict = LoginDialogue::Verdict;

// What the dialogue did with a run of chunks: "N" for a name sent, "P" for a password sent,
// then the verdict that ended it (or "wait").
std::string Play(const std::vector<std::string>& chunks) {
    LoginDialogue dialogue;
    std::string out;
    for (const std::string& chunk : chunks) {
        const LoginDialogue::Step step = dialogue.Judge(chunk);
        out += step.sendName ? "N" : "";
        out += step.sendPassword ? "P" : "";
        switch (step.verdict) {
            case Verdict::Wait:
                continue;
            case Verdict::Busy:
                return out + " busy";
            case Verdict::Refused:
                return out + " refused";
            case Verdict::LoggedIn:
                return out + " in";
            case Verdict::GaveUp:
                return out + " gave up";
        }
    }
    return out + " wait";
}

std::vector<std::string> Prompts(int times, const std::string& last) {
    std::vector<std::string> chunks(static_cast<size_t>(times), "\r\nLogin name:");
    chunks.push_back(last);
    return chunks;
}

struct DialogueCase {
    const char* name;
    std::vector<std::string> chunks;
    const char* outcome;
};

void PrintTo(const DialogueCase& c, std::ostream* os) {
    *os << c.name;
}

class DialogueTable : public ::testing::TestWithParam<DialogueCase> {};

TEST_P(DialogueTable, AnswersEachPromptOnceAndJudgesTheStream) {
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
        DialogueCase{"NameRepeatedBeforeThePasswordIsAnswered",
                     {"name:", "name:", "password:", ">"},
                     "NNP in"},
        // Asked again once the password has gone: the login was refused, nothing is sent.
        DialogueCase{"NameAskedAgainAfterThePassword",
                     {"name:", "password:", "\r\nLogin incorrect\r\nLogin name:"},
                     "NP refused"},
        DialogueCase{"PasswordAskedAgain", {"name:", "password:", "password:"}, "NP refused"},
        DialogueCase{"RefusedEvenWithAPromptInTheChunk",
                     {"name:password:", "\r\nname:\r\nIAD>"},
                     "NP refused"},
        DialogueCase{
            "BusyWinsOverARefusal", {"name:", "password:", "logined!\r\nname:"}, "NP busy"},
        // Past the bound a prompt is not answered, but its chunk is still judged.
        DialogueCase{"PastTheBoundGivesUp", Prompts(64, "\r\nLogin name:"),
                     "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN gave up"},
        DialogueCase{"PastTheBoundStillLogsIn", Prompts(64, "password:\r\nIAD>"),
                     "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN in"},
        DialogueCase{"PastTheBoundStillBusy", Prompts(64, "name:logined!"),
                     "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN busy"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
