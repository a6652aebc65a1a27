#include "channel/reply_rules.h"

#include <algorithm>

#include "base/markers.h"

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

LoginChunkScan ScanLoginChunk(std::string_view text, size_t carried) {
    // An occurrence counts when it ends past the carried bytes.
    auto holds = [text, carried](std::string_view marker) {
        // The earliest start whose match ends in new bytes. With 5 carried bytes and a 4-byte
        // marker it is 2: a match at 1 would lie wholly inside the carried part.
        const size_t from = carried >= marker.size() ? carried - marker.size() + 1 : 0;
        return text.find(marker, from) != text.npos;
    };
    LoginChunkScan scan;
    scan.askedName = holds(marker::kNamePrompt);
    scan.askedPassword = holds(marker::kPasswordPrompt);
    if (holds(marker::kAlreadyLoggedIn) || holds(marker::kTooManyUsers)) {
        scan.verdict = LoginChunkScan::Verdict::Busy;
    } else if (holds(marker::kUserPrompt)) {
        scan.verdict = LoginChunkScan::Verdict::LoggedIn;
    }
    return scan;
}

bool TextEnd::Append(std::string_view bytes) {
    const auto last = std::find_if_not(bytes.rbegin(), bytes.rend(), IsSpace);
    if (last == bytes.rend()) {
        m_spaceAfter = m_spaceAfter || !bytes.empty();
        return false;
    }
    const std::string_view words = bytes.substr(0, static_cast<size_t>(bytes.rend() - last));
    if (m_spaceAfter && !m_tail.empty())
        m_tail.push_back(' ');
    m_tail.append(words);
    if (m_tail.size() > kLoginMarkerMax)
        m_tail.erase(0, m_tail.size() - kLoginMarkerMax);
    m_spaceAfter = words.size() < bytes.size();
    return true;
}

bool TextEnd::EndsWith(std::string_view marker) const {
    return m_tail.size() >= marker.size() &&
           std::string_view(m_tail).substr(m_tail.size() - marker.size()) == marker;
}

LoginChunkScan ScanLoginTextEnd(const TextEnd& end) {
    LoginChunkScan scan;
    scan.askedName = end.EndsWith(marker::kLinuxNamePrompt);
    scan.askedPassword = end.EndsWith(marker::kLinuxPasswordPrompt);
    return scan;
}

std::string_view EndMarkerFor(std::string_view command, bool confirm) {
    if (command == command::kExit)
        return marker::kTerminalPrompt;
    if (command == command::kExitLine)
        return marker::kConsoleExit;
    if (command == command::kYes)
        return marker::kNetworkChanged;
    // The confirm flag matters only for commands other than the three above.
    return confirm ? marker::kConfirmPrompt : marker::kConfigPrompt;
}
