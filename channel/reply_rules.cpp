#include "channel/reply_rules.h"

#include "channel/markers.h"

LoginChunkScan ScanLoginChunk(std::string_view chunk) {
    auto holds = [chunk](std::string_view text) { return chunk.find(text) != chunk.npos; };
    LoginChunkScan scan;
    scan.askedName = holds(marker::kNamePrompt);
    scan.askedPassword = holds(marker::kPasswordPrompt);
    if (holds(marker::kAlreadyLoggedIn) || holds(marker::kTooManyUsers)) {
        scan.verdict = LoginChunkScan::Verdict::Refused;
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
    return confirm ? marker::kConfirmPrompt : marker::kConfigPrompt;
}
