#include "channel/login_dialogue.h"

#include "channel/reply_rules.h"

LoginDialogue::Step LoginDialogue::Judge(std::string_view chunk, bool cut) {
    const size_t carried = m_text.size();
    m_text.append(chunk);
    const LoginChunkScan scan = ScanLoginChunk(m_text, carried);
    if (cut) {
        m_text.clear();  // what follows the zero byte does not continue this text
    } else if (m_text.size() >= kLoginMarkerMax) {
        m_text.erase(0, m_text.size() - (kLoginMarkerMax - 1));
    }

    using ScanVerdict = LoginChunkScan::Verdict;
    const bool asked = scan.askedName || scan.askedPassword;
    Step step;
    if (asked && m_passwordSent) {
        // Asked again after the password: answering once more cannot help, and a device may
        // lock the account after a few failures.
        step.verdict = scan.verdict == ScanVerdict::Refused ? Verdict::Busy : Verdict::Refused;
        return step;
    }
    const bool pastBound = asked && ++m_answers > kAnswerBound;
    if (asked && !pastBound) {
        step.sendName = scan.askedName;
        step.sendPassword = scan.askedPassword;
        m_passwordSent = m_passwordSent || scan.askedPassword;
    }
    if (scan.verdict == ScanVerdict::Refused) {
        step.verdict = Verdict::Busy;
    } else if (scan.verdict == ScanVerdict::LoggedIn) {
        step.verdict = Verdict::LoggedIn;
    } else if (pastBound) {
        step.verdict = Verdict::GaveUp;
    }
    return step;
}
