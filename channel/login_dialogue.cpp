/*
 * Judge joins each chunk of login text to the bytes carried over, scans the result for markers and
 * turns the scan into a step: what to send, and whether the attempt ends. After the step that
 * sends the password, later chunks also go to FollowAfterPassword, which keeps a short tail for
 * AtPromptAfterPassword to compare with the prompts. The state belongs to one attempt, so chunks
 * must be passed in the order received.
 */
#include "channel/login_dialogue.h"

#include <algorithm>

#include "base/markers.h"
#include "channel/reply_rules.h"

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

LoginDialogue::Step LoginDialogue::Judge(std::string_view chunk, bool cut) {
    // Taken before the append, so that the scan can tell a marker ending in new bytes from one
    // already judged.
    const size_t carried = m_text.size();
    m_text.append(chunk);
    const LoginChunkScan scan = ScanLoginChunk(m_text, carried);
    if (cut) {
        m_text.clear();  // what follows the zero byte does not continue this text
    } else if (m_text.size() >= kLoginMarkerMax) {
        // One byte less than the longest marker is kept: with a longest marker of 10 bytes, 9
        // stay, enough to complete any split one.
        m_text.erase(0, m_text.size() - (kLoginMarkerMax - 1));
    }
    m_textBytes += chunk.size();
    m_lastText.append(chunk);
    if (m_lastText.size() > kLastTextKept)
        m_lastText.erase(0, m_lastText.size() - kLastTextKept);

    const bool asked = scan.askedName || scan.askedPassword;
    m_promptSeen = m_promptSeen || asked;
    Step step;
    bool pastBound = false;
    if (m_passwordSent) {
        // The password has gone: nothing is answered again, and a device that locks the
        // account after a few failures is not brought there.
        FollowAfterPassword(chunk);
        // Set after the chunk is followed, because the cut lies behind this chunk and concerns
        // only the next one.
        m_tailCut = m_tailCut || cut;
    } else if (asked) {
        // Counts chunks with a prompt, not prompts: one asking for name and password adds 1. The
        // 64th is still answered; the 65th is not.
        pastBound = ++m_answers > kAnswerBound;
        if (!pastBound) {
            step.sendName = scan.askedName;
            step.sendPassword = scan.askedPassword;
            m_passwordSent = scan.askedPassword;
        }
    }
    if (scan.verdict == LoginChunkScan::Verdict::Busy) {
        step.verdict = Verdict::Busy;
    } else if (scan.verdict == LoginChunkScan::Verdict::LoggedIn) {
        step.verdict = Verdict::LoggedIn;
    } else if (pastBound) {
        step.verdict = Verdict::GaveUp;
    }
    return step;
}

void LoginDialogue::FollowAfterPassword(std::string_view chunk) {
    const auto last = std::find_if_not(chunk.rbegin(), chunk.rend(), IsSpace);
    if (last == chunk.rend()) {
        // A blank chunk leaves the tail alone and is only remembered, so a prompt followed by line
        // ends still counts as the end.
        m_tailSpace = m_tailSpace || !chunk.empty();
        return;
    }
    // The distance from the last non-space byte to rend is the length up to and including it: "ab
    // \r\n" gives 2.
    const std::string_view words = chunk.substr(0, static_cast<size_t>(chunk.rend() - last));
    if (m_tailCut) {
        m_tail.clear();  // text never joins across a zero byte
        m_tailCut = false;
    } else if (m_tailSpace && !m_tail.empty()) {
        m_tail.push_back(' ');
    }
    m_tail.append(words);
    if (m_tail.size() > kLoginMarkerMax)
        m_tail.erase(0, m_tail.size() - kLoginMarkerMax);
    m_tailSpace = words.size() < chunk.size();
}

bool LoginDialogue::AtPromptAfterPassword() const {
    return m_passwordSent &&
           (EndsWith(m_tail, marker::kNamePrompt) || EndsWith(m_tail, marker::kPasswordPrompt));
}
