#include "channel/login_dialogue.h"

#include "base/markers.h"

LoginDialogue::Step LoginDialogue::Judge(std::string_view chunk) {
    const size_t carried = m_text.size();
    m_text.append(chunk);
    LoginChunkScan scan = ScanLoginChunk(m_text, carried);
    if (m_text.size() >= kLoginMarkerMax)
        m_text.erase(0, m_text.size() - (kLoginMarkerMax - 1));
    // A chunk of white space alone brings no new end, so no prompt is found there twice.
    if (m_end.Append(chunk) && !m_passwordSent) {
        const LoginChunkScan atEnd = ScanLoginTextEnd(m_end);
        scan.askedName = scan.askedName || atEnd.askedName;
        scan.askedPassword = scan.askedPassword || atEnd.askedPassword;
    }
    m_textBytes += chunk.size();
    m_lastText.append(chunk);
    if (m_lastText.size() > kLastTextKept)
        m_lastText.erase(0, m_lastText.size() - kLastTextKept);

    m_promptSeen = m_promptSeen || scan.askedName || scan.askedPassword;
    Step step;
    bool nameRefused = false;
    if (m_passwordSent) {
        // The password has gone: nothing is answered again, and a device that locks the
        // account after a few failures is not brought there.
    } else if (scan.askedName && !scan.askedPassword && m_nameSent) {
        // The name again, and no password asked for: this device does not take the name, and
        // a device that did not ask for the password is not given it.
        nameRefused = true;
    } else {
        step.sendName = scan.askedName;
        step.sendPassword = scan.askedPassword;
        m_nameSent = m_nameSent || scan.askedName;
        if (scan.askedPassword) {
            m_passwordSent = true;
            m_end.Clear();  // from here on, the text since the password
        }
    }
    if (scan.verdict == LoginChunkScan::Verdict::Busy) {
        step.verdict = Verdict::Busy;
    } else if (scan.verdict == LoginChunkScan::Verdict::LoggedIn) {
        step.verdict = Verdict::LoggedIn;
    } else if (nameRefused) {
        step.verdict = Verdict::NameRefused;
    }
    return step;
}

bool LoginDialogue::AtPromptAfterPassword() const {
    if (!m_passwordSent)
        return false;
    const LoginChunkScan atEnd = ScanLoginTextEnd(m_end);
    return atEnd.askedName || atEnd.askedPassword || m_end.EndsWith(marker::kNamePrompt) ||
           m_end.EndsWith(marker::kPasswordPrompt);
}
