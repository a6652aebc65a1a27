// The exchange's text handling fed arbitrary chunk sequences, each collected as a read of the
// socket gives it (any byte but zero, which the telnet filter takes out). A line editor's marks
// hold a CR, a LF or a backspace: while the text holds none of them, the collector must agree
// after every chunk with the plain rule (search the whole text for the command, drop what
// stands before it, then search from the echo on for the end marker). Whatever the text, an
// echo the plain rule finds is found, the text from the echo on starts with the command, and
// the same text in one chunk gives the same reply. The end marker must be the one the
// command's text and the confirm flag choose.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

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
            size_t at = text.find(command);
            if (at == std::string::npos)
                return false;
            echoed = true;
            text.erase(0, at);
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

    ReplyCollector collector(command, marker);
    PlainCollector plain;
    plain.command = command;
    plain.marker = marker;
    std::string fed;
    bool marks = false;  // the text may hold a line editor's mark
    bool done = false;
    while (!in.AtEnd() && !done) {
        std::string text(in.Chunk());
        std::erase(text, '\0');  // as the telnet filter leaves a read
        if (text.empty())
            continue;  // an empty poll
        fed += text;
        marks = marks || text.find_first_of("\r\n\b") != std::string::npos;
        // Fuzz inputs stay far below the reply limit, so the collector is only ever complete or
        // not.
        done = collector.Add(text) == ReplyCollector::Progress::Complete;
        const bool plainDone = plain.Add(text);
        if (!marks) {
            Check(done == plainDone);
            Check(collector.Echoed() == plain.echoed);
            Check(collector.Text() == plain.text);
        }
        Check(!plain.echoed || collector.Echoed());
        if (collector.Echoed())
            Check(collector.Text().compare(0, command.size(), command) == 0);
    }
    ReplyCollector whole(command, marker);
    whole.Add(fed);
    Check(whole.Echoed() == collector.Echoed());
    Check(whole.Text() == collector.Text());
    Check(collector.Take() == (marks ? whole.Take() : plain.text));
    return 0;
}
