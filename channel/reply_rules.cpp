/*
 * Holds the marker tests for login chunks and the choice of a command's end marker, both without
 * state.
 */
#include "channel/reply_rules.h"

#include "base/markers.h"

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
