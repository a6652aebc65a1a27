// A fake IAD's script: what it sends and what it waits for on each accepted connection.
//
// Text form, one directive per line, '#' starts a comment outside strings:
//   send "text"              write the bytes at once
//   drip [PAUSE] [N] "text"  N bytes (default 1) per write, PAUSE (default 1ms) between them
//   expect [BOUND] "text"    wait until the bytes received since the previous expect hold text
//                            and consume through it; BOUND defaults to 10s, a time-out fails
//                            the scenario and ends this connection's script
//   echo on|off              send every received byte straight back
//   nodelay on|off           TCP_NODELAY on this connection: each write goes out at once
//                            instead of waiting, under Nagle's algorithm, for the client's
//                            acknowledgement of the one before (off by default, as on real
//                            telnet servers)
//   answer "prefix" "reply"  from here on, answer every received line (ended by CR LF) that
//                            starts with prefix with reply, after its echo; the first rule
//                            whose prefix fits wins; an empty prefix fits every line
//   lineend "bytes"          from here on, every CR LF in one write of this connection (a
//                            send, a drip's piece, a repeat, an answer, the echo of one read)
//                            goes out as bytes, such as "\r\n\0" for firmware that writes its
//                            lines from C strings; "\r\n" writes them as they are again
//   wrap COLUMNS ["mark"]    from here on, the echo is drawn as a line editor in a terminal
//                            COLUMNS wide draws it: a byte of the echo that fills the last
//                            column, counted from the last CR or LF written (the prompt's
//                            width too), is followed by mark ("\r\r\n", busybox's, unless
//                            given); "wrap off" ends it
//   prompts "name" "password"  the prompts of the login directives that follow in this
//                            connection (at first "\r\nLogin name:" and "password:")
//   refuse "text"            the login directives that follow in this connection take no
//                            name: after the name they write text and the name prompt again
//   login "user" "password"  the device's login: the name prompt, the user's line awaited (the
//                            user and a CR, as a client or a telnet daemon ends it), the
//                            password prompt, the password's line awaited and not echoed, then
//                            the logged-in prompt "\r\nIAD>"; each wait with expect's default
//                            bound. Refusing, it ends the script after the name prompt again
//   sleep DURATION           pause
//   silence [DURATION]       send nothing (for DURATION, or until the peer closes)
//   close                    orderly close (FIN); the peer's later bytes are still recorded
//   reset                    abortive close (RST)
//   repeat N "text"          send text N times
//   repeat N                 the lines up to the matching "end" (each alone on its line),
//   ...                      N times over, as if written out; blocks nest, and may hold
//   end                      connection, include and received lines
//   restart DURATION         close the connection and stop listening for DURATION
//   connection               the following lines script the next accepted connection
//   include "file"           the directives of another scenario file, here; a relative name
//                            is taken from the folder of the file that includes it
// A scenario that is a test case also says what the program must send it; the fake IAD does
// not play these lines, the test compares them with what each connection received:
//   received [at "ADDRESS"] "text"  this connection receives text, after what earlier received
//                            lines of it said; "at": it is accepted at that IAD address
//   received repeat N "text" text N times
// Durations are whole numbers with "ms" or "s". Strings take the escapes \r \n \t \0 \\ \"
// and \xHH (exactly two hex digits), so any byte can be written.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fakeiad {

enum class StepKind {
    Send,
    Drip,
    Expect,
    Echo,
    NoDelay,
    Answer,
    Sleep,
    Silence,
    Close,
    Reset,
    Repeat,
    Restart,
    LineEnd,
    Wrap,
    Login
};

struct Step {
    StepKind kind = StepKind::Send;
    int line = 0;       // where the directive stands in the scenario text
    std::string file;   // the included file it stands in; empty: the text
    std::string bytes;  // Send, Drip, Expect, Repeat, LineEnd; Answer: the prefix; Wrap: the
                        // mark; Login: the user
    std::string reply;  // Answer; Login: the password
    // Login: its prompts, and what it writes after the name when it refuses it (empty: it
    // takes the name).
    std::string namePrompt;
    std::string passwordPrompt;
    std::string refusal;
    std::chrono::milliseconds duration;  // Drip pause, Expect bound, Sleep, Silence, Restart;
                                         // zero for a Silence that lasts until the peer closes
    uint64_t count = 0;                  // Repeat; Drip: bytes per write; Wrap: columns (0: off)
    bool on = false;                     // Echo, NoDelay
};

// What a test case says one connection must receive.
struct ConnectionExpectation {
    bool stated = false;  // a received line stands in the connection's script
    std::string address;  // the IAD address it is accepted at; empty: not said
    std::string bytes;    // everything it receives
};

struct Scenario {
    // One script per accepted connection, in order of acceptance; never empty.
    std::vector<std::vector<Step>> connections;
    // One per script, what the scenario says that connection must receive.
    std::vector<ConnectionExpectation> expected;
};

// Parses the text form; on failure returns nothing and sets *error to "line N: what is wrong"
// ("FILE line N: ..." for a line of an included file). Relative includes are taken from
// `includeDir`.
std::optional<Scenario> ParseScenario(std::string_view text, std::string* error,
                                      const std::string& includeDir = ".");
std::optional<Scenario> LoadScenario(const std::string& path, std::string* error);

// The whole file as bytes; on failure nothing, and *error (when given) says so.
std::optional<std::string> ReadWholeFile(const std::string& path, std::string* error);

// The bytes as a quoted-string body in the scenario's escape syntax: printable ASCII as is,
// everything else escaped, so that ParseQuoted(EscapeBytes(b)) == b.
std::string EscapeBytes(std::string_view bytes);

// Reads one double-quoted string starting at text[*pos] (which must be '"'); advances *pos
// past the closing quote. Shared by the scenario and transcript readers.
std::optional<std::string> ParseQuoted(std::string_view text, size_t* pos, std::string* error);

}  // namespace fakeiad
