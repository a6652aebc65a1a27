// The exchange's text handling fed arbitrary chunk sequences, each collected as a read of the
// socket gives it (any byte but zero, which the telnet filter takes out). After every chunk
// the collector must agree with the plain rule: search the whole text for the command, or,
// while it has not come, for a line editor's drawing of it (the search fed the whole text at
// once); drop what stands before the echo, the echo held as the command's bytes; then search
// from the echo on for the end marker. The drawn search must find the same however the text
// is cut, and the end marker must be the one the command's text and the confirm flag choose.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/markers.h"
#include "channel/echo_search.h"
#include "channel/reply_collector.h"
#include "channel/reply_rules.h"
#include "fuzz/fuzz_input.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

std::string_view PlainEndMarker(std::string_view command, bool confirm) {
    if (command == "exit")
        return "TERMINAL#";
    if (command == "exit\r\n")
        return "console exit";
    if (command == "y")
        return "Network status changed,please wait...";
    return confirm ? "[Y|N]:" : "(config)#";
}

struct PlainCollector {
    std::string_view command, marker;
    std::string text;
    bool echoed = false;

    bool Add(std::string_view chunk) {
        text += chunk;
        if (!echoed) {
            if (const size_t at = text.find(command); at != std::string::npos) {
                echoed = true;
                text.erase(0, at);
            } else if (EchoSearch drawn(command); drawn.Feed(text)) {
                echoed = true;
                text = std::string(command) + text.substr(drawn.End());
            } else {
                return false;
            }
        }
        return text.find(marker) != std::string::npos;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzinput::Reader in(data, size);
    const auto& known = fuzzinput::KnownCommands();
    const uint8_t selector = in.Byte();
    const bool confirm = in.Byte() & 1;
    std::string command;
    if (selector < known.size())
        command = known[selector];
    else
        command = std::string(in.Bytes(in.Le16() % (fuzzinput::kMaxCustomCommand + 1)));

    const std::string_view marker = EndMarkerFor(command, confirm);
    Check(marker == PlainEndMarker(command, confirm));

    // What the configuration asks of replies, and the command's second half (found before,
    // in and after the echo): each answered by the collector's own searches exactly as the
    // whole text would answer it.
    const std::string own = command.substr(command.size() / 2);
    const std::string_view lookFor[] = {marker::kConfirmPrompt, marker::kNetworkChanged,
                                        marker::kRestarting, own};
    ReplyCollector collector(command, marker, lookFor);
    PlainCollector plain;
    plain.command = command;
    plain.marker = marker;
    EchoSearch drawnInPieces(command);
    std::string fed;
    bool done = false;
    while (!in.AtEnd()) {
        std::string text(in.Chunk());
        std::erase(text, '\0');  // as the telnet filter leaves a read
        if (text.empty())
            continue;  // an empty poll
        fed += text;
        drawnInPieces.Feed(text);
        if (done)
            continue;  // the exchange reads no further; the drawn search goes on
        // Fuzz inputs stay far below the reply limit, so the collector is only ever complete or
        // not.
        done = collector.Add(text) == ReplyCollector::Progress::Complete;
        Check(done == plain.Add(text));
        Check(collector.Echoed() == plain.echoed);
        Check(collector.Text() == plain.text);
        if (collector.Echoed())
            Check(collector.Text().compare(0, command.size(), command) == 0);
        for (size_t i = 0; i < std::size(lookFor); ++i)
            Check(collector.Holds(i) == (plain.text.find(lookFor[i]) != std::string::npos));
    }
    Check(collector.Take() == plain.text);
    EchoSearch drawnWhole(command);
    drawnWhole.Feed(fed);
    Check(drawnWhole.Found() == drawnInPieces.Found());
    Check(drawnWhole.Positions() == drawnInPieces.Positions());
    for (size_t i = 0; i < drawnWhole.Positions().size(); ++i)
        Check(fed[drawnWhole.Positions()[i]] == command[i]);
    return 0;
}
