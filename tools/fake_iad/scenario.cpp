/*
 * Turns scenario text into a Scenario: a list of steps for each connection, with a parallel list
 * of what that connection should receive. Text is cut into lines and then tokens. ParseInto
 * handles the directives that shape the scenario itself and passes the others to ParseDirective,
 * which fills in one Step. Repeat blocks and includes call ParseInto again on the same Scenario
 * and LoginSettings, so what they add or set stays in force after them. The first mistake ends the
 * whole parse, with its message in the caller's error string.
 */
#include "tools/fake_iad/scenario.h"

#include "channel/escaped_text.h"

#include <cctype>
#include <fstream>
#include <functional>
#include <sstream>

namespace fakeiad {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kDefaultDripPause{1};
// Bounds an expect that names no duration, and also a login, where the name and the password are
// each given this long.
constexpr milliseconds kDefaultExpectBound{10000};
constexpr const char* kDefaultNamePrompt = "\r\nLogin name:";
constexpr const char* kDefaultPasswordPrompt = "password:";
// The player queues the mark as it stands, without line end translation. Its CR and LF bring the
// player's column back to 0, so the next mark comes a full width later.
constexpr const char* kDefaultWrapMark = "\r\r\n";

// What the login directives of a connection take from the lines before them.
struct LoginSettings {
    // A login step copies these values when it is parsed, so a later prompts or refuse line does
    // not change it.
    std::string namePrompt = kDefaultNamePrompt;
    std::string passwordPrompt = kDefaultPasswordPrompt;
    // Empty means that the login goes through; any text makes the login a refused one, which ends
    // the script.
    std::string refusal;
};

// The kind tells which field counts: text for Word and String, number for Number, duration for
// Duration. The other fields keep their defaults.
struct Token {
    enum Kind { Word, Number, Duration, String } kind;
    std::string text;  // Word, String (unescaped bytes)
    uint64_t number = 0;
    milliseconds duration{0};
};

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // No hex digit has this value, so ParseQuoted can tell a bad digit, or a missing one, by its
    // sign.
    return -1;
}

// Splits one line into tokens; stops at a '#' outside a string.
bool Tokenize(std::string_view line, std::vector<Token>* tokens, std::string* error) {
    size_t pos = 0;
    while (pos < line.size()) {
        // Unsigned, because the character tests below are undefined for the negative values a
        // plain char may take with bytes above 0x7F.
        unsigned char c = line[pos];
        if (std::isspace(c)) {
            ++pos;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            // Moves pos past the closing quote, so a '#' inside the string never reaches the
            // comment test above. On failure the message is already in *error.
            auto bytes = ParseQuoted(line, &pos, error);
            if (!bytes)
                return false;
            tokens->push_back({Token::String, std::move(*bytes)});
        } else if (std::isalpha(c)) {
            size_t start = pos;
            while (pos < line.size() && std::isalpha(static_cast<unsigned char>(line[pos])))
                ++pos;
            tokens->push_back({Token::Word, std::string(line.substr(start, pos - start))});
        } else if (std::isdigit(c)) {
            size_t start = pos;
            while (pos < line.size() && std::isdigit(static_cast<unsigned char>(line[pos])))
                ++pos;
            // Checked before the conversion: 12 digits cannot make stoull throw, and even
            // 999999999999s times 1000 fits in 64 bits. Leading zeros count as digits too.
            if (pos - start > 12) {
                *error = "number too large";
                return false;
            }
            uint64_t value = std::stoull(std::string(line.substr(start, pos - start)));
            // A unit must touch its number: 200ms is one Duration, while 200 ms is a Number
            // followed by a Word.
            size_t unitStart = pos;
            while (pos < line.size() && std::isalpha(static_cast<unsigned char>(line[pos])))
                ++pos;
            std::string_view unit = line.substr(unitStart, pos - unitStart);
            if (unit.empty()) {
                tokens->push_back({Token::Number, {}, value});
            } else if (unit == "ms" || unit == "s") {
                Token t{Token::Duration, {}};
                t.duration = milliseconds(unit == "s" ? value * 1000 : value);
                tokens->push_back(t);
            } else {
                *error = "unknown time unit '" + std::string(unit) + "' (use ms or s)";
                return false;
            }
        } else {
            *error = std::string("unexpected character '") + static_cast<char>(c) + "'";
            return false;
        }
    }
    return true;
}

// Matches the tokens after the directive word against its argument shape.
class Args {
  public:
    explicit Args(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}
    std::optional<milliseconds> OptionalDuration() {
        // On a mismatch the position stays where it is, so the caller can try the same token as
        // something else. This is how optional arguments are skipped, and why their order is
        // fixed.
        if (next_ < tokens_.size() && tokens_[next_].kind == Token::Duration)
            return tokens_[next_++].duration;
        return std::nullopt;
    }
    std::optional<uint64_t> OptionalNumber() {
        if (next_ < tokens_.size() && tokens_[next_].kind == Token::Number)
            return tokens_[next_++].number;
        return std::nullopt;
    }
    bool Get(Token::Kind kind, Token* out) {
        // On a mismatch *out is left untouched and nothing is consumed.
        if (next_ >= tokens_.size() || tokens_[next_].kind != kind)
            return false;
        *out = tokens_[next_++];
        return true;
    }
    bool AtEnd() const { return next_ == tokens_.size(); }

  private:
    std::vector<Token> tokens_;
    size_t next_ = 0;
};

// Steps after which a connection's script cannot go on.
bool EndsScript(const Step& step) {
    // Has to agree with ConnectionPlayer, which marks the script as done at these steps and would
    // never play a step placed after them.
    switch (step.kind) {
        case StepKind::Close:
        case StepKind::Reset:
        case StepKind::Restart:
            return true;
        case StepKind::Silence:
            // Zero stands for silence until the peer closes; a timed silence plays on to the next
            // step.
            return step.duration.count() == 0;
        case StepKind::Login:
            // After a refusal the player waits for as long as the peer stays, so the script goes
            // no further.
            return !step.refusal.empty();
        default:
            return false;
    }
}

// Parses one directive line into *step; returns "" or what is wrong.
std::string ParseDirective(const std::string& word, Args args, const LoginSettings& login,
                           Step* step) {
    Token t{};
    const std::string usage = "usage: ";
    if (word == "send") {
        step->kind = StepKind::Send;
        if (!args.Get(Token::String, &t))
            return usage + "send \"text\"";
        step->bytes = t.text;
    } else if (word == "drip") {
        step->kind = StepKind::Drip;
        // The pause comes before the piece size: drip 5ms 3 "text" is accepted, drip 3 5ms "text"
        // gets the usage message.
        step->duration = args.OptionalDuration().value_or(kDefaultDripPause);
        step->count = args.OptionalNumber().value_or(1);
        // The player divides by this count to find the number of pieces, e.g. 5 bytes in pieces of
        // 2 make (5 + 2 - 1) / 2 = 3.
        if (step->count == 0)
            return "drip needs pieces of at least one byte";
        if (!args.Get(Token::String, &t))
            return usage + "drip [pause] [bytes] \"text\"";
        step->bytes = t.text;
    } else if (word == "expect") {
        step->kind = StepKind::Expect;
        step->duration = args.OptionalDuration().value_or(kDefaultExpectBound);
        if (!args.Get(Token::String, &t))
            return usage + "expect [bound] \"text\"";
        // An empty text would be found at once in any input, so the step would wait for nothing.
        if (t.text.empty())
            return "expect needs a non-empty text";
        // With a zero bound the step would time out on the first look that does not find the text.
        if (step->duration.count() == 0)
            return "expect needs a bound above zero";
        step->bytes = t.text;
    } else if (word == "echo") {
        step->kind = StepKind::Echo;
        if (!args.Get(Token::Word, &t) || (t.text != "on" && t.text != "off"))
            return usage + "echo on|off";
        step->on = t.text == "on";
    } else if (word == "nodelay") {
        step->kind = StepKind::NoDelay;
        if (!args.Get(Token::Word, &t) || (t.text != "on" && t.text != "off"))
            return usage + "nodelay on|off";
        step->on = t.text == "on";
    } else if (word == "answer") {
        step->kind = StepKind::Answer;
        Token reply{};
        if (!args.Get(Token::String, &t) || !args.Get(Token::String, &reply))
            return usage + "answer \"prefix\" \"reply\"";
        // The player compares this with the start of each received line. An empty prefix fits
        // every line and, as the first fit wins, hides the rules added after it.
        step->bytes = t.text;
        step->reply = reply.text;
    } else if (word == "sleep") {
        step->kind = StepKind::Sleep;
        auto d = args.OptionalDuration();
        if (!d)
            return usage + "sleep 200ms";
        step->duration = *d;
    } else if (word == "silence") {
        step->kind = StepKind::Silence;
        // A missing duration is stored as zero, which means until the peer closes; silence 0ms
        // therefore says the same as silence alone.
        step->duration = args.OptionalDuration().value_or(milliseconds(0));
    } else if (word == "close") {
        step->kind = StepKind::Close;
    } else if (word == "reset") {
        step->kind = StepKind::Reset;
    } else if (word == "repeat") {
        step->kind = StepKind::Repeat;
        Token n{};
        if (!args.Get(Token::Number, &n) || !args.Get(Token::String, &t))
            return usage + "repeat N \"text\", or repeat N, its lines and end";
        // Zero is accepted here, unlike in a repeat block: the player then queues nothing and goes
        // on.
        step->count = n.number;
        step->bytes = t.text;
    } else if (word == "lineend") {
        step->kind = StepKind::LineEnd;
        // The player puts these bytes in place of each CR LF it sends, so an empty text would join
        // the lines together.
        if (!args.Get(Token::String, &t) || t.text.empty())
            return usage + "lineend \"bytes\" (not empty)";
        step->bytes = t.text;
    } else if (word == "wrap") {
        step->kind = StepKind::Wrap;
        // For wrap off nothing more is set, so the step keeps the count and bytes a new Step
        // starts with.
        if (args.Get(Token::Word, &t)) {
            if (t.text != "off")
                return usage + "wrap COLUMNS [\"mark\"] or wrap off";
        } else {
            auto columns = args.OptionalNumber();
            if (!columns || *columns == 0 || *columns > 65535)
                return usage + "wrap COLUMNS [\"mark\"] or wrap off (1 to 65535 columns)";
            step->count = *columns;
            // A mark given as "" is kept as empty; the default is taken only when no string
            // follows the columns.
            step->bytes = args.Get(Token::String, &t) ? t.text : kDefaultWrapMark;
        }
    } else if (word == "login") {
        step->kind = StepKind::Login;
        Token password{};
        if (!args.Get(Token::String, &t) || !args.Get(Token::String, &password))
            return usage + "login \"user\" \"password\"";
        // For a login, bytes holds the name and reply the password. The player waits for each of
        // them followed by a CR.
        step->bytes = t.text;
        step->reply = password.text;
        step->duration = kDefaultExpectBound;
        step->namePrompt = login.namePrompt;
        step->passwordPrompt = login.passwordPrompt;
        step->refusal = login.refusal;
    } else if (word == "restart") {
        step->kind = StepKind::Restart;
        auto d = args.OptionalDuration();
        if (!d)
            return usage + "restart 500ms";
        step->duration = *d;
    } else {
        return "unknown directive '" + word + "'";
    }
    // One check for all directives, so a branch above needs to read only the arguments it knows.
    if (!args.AtEnd())
        return "unexpected text after the " + word + " directive";
    return "";
}

}  // namespace

// Reads the quoted string that starts at *pos. On success *pos moves just past the closing quote;
// on failure it stays and *error says why, so error must not be null.
std::optional<std::string> ParseQuoted(std::string_view text, size_t* pos, std::string* error) {
    size_t i = *pos;
    if (i >= text.size() || text[i] != '"') {
        *error = "expected a string in double quotes";
        return std::nullopt;
    }
    ++i;
    std::string out;
    while (i < text.size()) {
        char c = text[i];
        if (c == '"') {
            *pos = i + 1;
            return out;
        }
        // A string cannot run over a line end; a newline in it has to be written as \n.
        if (c == '\n') {
            break;
        }
        if (c != '\\') {
            out.push_back(c);
            ++i;
            continue;
        }
        // A backslash as the last character has nothing to escape, and the string has no closing
        // quote either.
        if (i + 1 >= text.size())
            break;
        char e = text[i + 1];
        i += 2;
        switch (e) {
            case 'r':
                out.push_back('\r');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 't':
                out.push_back('\t');
                break;
            case '0':
                // No octal: \012 gives a zero byte and then the characters 1 and 2. The result may
                // hold zero bytes, so its length counts, not a terminator.
                out.push_back('\0');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case '"':
                out.push_back('"');
                break;
            case 'x': {
                // Here i is already past the x. Exactly two digits are taken: \x412 gives 4 * 16 +
                // 1 = 65, the letter A, and then a plain 2.
                int hi = i < text.size() ? HexValue(text[i]) : -1;
                int lo = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
                if (hi < 0 || lo < 0) {
                    *error = "\\x needs two hex digits";
                    return std::nullopt;
                }
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                break;
            }
            default:
                *error = std::string("unknown escape \\") + e;
                return std::nullopt;
        }
    }
    *error = "unterminated string";
    return std::nullopt;
}

std::string EscapeBytes(std::string_view bytes) {
    return EscapedText(bytes);
}

namespace {

// Includes deeper than this are taken for a file that includes itself.
constexpr int kIncludeDepth = 8;

// The folder that relative includes start from: "a/b" gives "a" and "b" gives ".". For "/b" it is
// empty, which still works because the caller adds a slash before the name.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// A received line: its bytes into the connection's expectation.
std::string ParseReceived(Args args, ConnectionExpectation* expected) {
    Token t{};
    const char* usage = "usage: received [at \"address\"] \"text\" or received repeat N \"text\"";
    std::string bytes;
    if (args.Get(Token::Word, &t)) {
        Token n{};
        if (t.text == "at") {
            if (!args.Get(Token::String, &t))
                return usage;
            // Naming the same address again is fine; a different one for the same connection is a
            // mistake.
            if (!expected->address.empty() && expected->address != t.text)
                return "this connection was said to be at \"" + expected->address + "\" already";
            expected->address = t.text;
            if (!args.Get(Token::String, &t))
                return usage;
            bytes = t.text;
        } else if (t.text == "repeat" && args.Get(Token::Number, &n) &&
                   args.Get(Token::String, &t)) {
            for (uint64_t i = 0; i < n.number; ++i)
                bytes += t.text;
        } else {
            return usage;
        }
    } else if (args.Get(Token::String, &t)) {
        bytes = t.text;
    } else {
        return usage;
    }
    if (!args.AtEnd())
        return "unexpected text after the received directive";
    // Set even when the text is empty, so a connection stated to receive nothing differs from one
    // without a received line.
    expected->stated = true;
    // Several received lines of one connection add up, in the order they are written.
    expected->bytes += bytes;
    return "";
}

// A repeat block repeats at most this many steps in all; more is taken for a mistake.
constexpr size_t kRepeatedStepsMax = 1'000'000;

// One line of a scenario text, without its line end; false past the end. `*start` moves to
// the next line, `*lineNo` counts it.
bool NextLine(std::string_view text, size_t* start, int* lineNo, std::string_view* line) {
    // Equal to the size is still a line: text that ends in a newline gives one last empty line.
    // For "a\nb" the start goes 0, 2, 4, and 4 is past the size of 3.
    if (*start > text.size())
        return false;
    size_t end = text.find('\n', *start);
    if (end == std::string_view::npos)
        end = text.size();
    *line = text.substr(*start, end - *start);
    *start = end + 1;
    ++*lineNo;
    // Takes off the CR of files with CR LF line ends.
    if (!line->empty() && line->back() == '\r')
        line->remove_suffix(1);
    return true;
}

// "repeat N" alone on its line opens a block, "end" closes it; a repeat with a text is a step.
bool OpensBlock(const std::vector<Token>& tokens) {
    return tokens.size() == 2 && tokens[0].kind == Token::Word && tokens[0].text == "repeat" &&
           tokens[1].kind == Token::Number;
}
bool ClosesBlock(const std::vector<Token>& tokens) {
    return tokens.size() == 1 && tokens[0].kind == Token::Word && tokens[0].text == "end";
}

size_t StepCount(const Scenario& scenario) {
    // Counts over all connections, because the body of a block may open new ones.
    size_t steps = 0;
    for (const auto& script : scenario.connections)
        steps += script.size();
    return steps;
}

// Declared ahead because ParseBlock and ParseInto call each other.
bool ParseInto(Scenario& scenario, std::string_view text, const std::string& file,
               const std::string& includeDir, int depth, LoginSettings& login, std::string* error,
               int lineBefore = 0);

// The body of the block opened at line `*lineNo`, from `*start` to its "end", parsed `times`
// times; `*start` and `*lineNo` move past the "end". A mistake of the block itself is told
// through `fail`, at its opening line.
bool ParseBlock(Scenario& scenario, std::string_view text, size_t* start, int* lineNo,
                uint64_t times, const std::string& file, const std::string& includeDir, int depth,
                LoginSettings& login, std::string* error,
                const std::function<bool(const std::string&)>& fail) {
    // Kept for two uses: errors of the block point at this line, and the body is parsed with it as
    // lineBefore, so that the body's first line is numbered one higher.
    const int opened = *lineNo;
    const size_t bodyStart = *start;
    int nested = 0;
    std::string_view line;
    // lineStart keeps where the line now being read begins, since NextLine has already moved
    // *start past it. The body can then be cut off just before its "end" line.
    for (size_t lineStart = *start; NextLine(text, start, lineNo, &line); lineStart = *start) {
        std::vector<Token> tokens;
        std::string ignored;
        if (!Tokenize(line, &tokens, &ignored))
            continue;  // the body's own parse says what is wrong with it
        if (OpensBlock(tokens)) {
            // An inner block's "end" only lowers nested; the "end" met at depth 0 belongs to this
            // block. The inner blocks are expanded later, when the body is parsed.
            ++nested;
        } else if (ClosesBlock(tokens) && nested-- == 0) {
            const std::string_view body = text.substr(bodyStart, lineStart - bodyStart);
            const size_t before = StepCount(scenario);
            // Each pass parses the body anew instead of copying steps, so its connection, prompts,
            // received and include lines take effect every time.
            for (uint64_t i = 0; i < times; ++i) {
                if (!ParseInto(scenario, body, file, includeDir, depth, login, error, opened))
                    return false;
                // The first pass tells how many steps all of them make.
                const size_t once = StepCount(scenario) - before;
                // A body without steps is not limited, and the test keeps the division from
                // dividing by zero. Dividing avoids the overflow that times * once could have, and
                // checking before first keeps the subtraction from wrapping. With before 0 and
                // once 3, up to 333333 passes are allowed.
                if (i == 0 && once > 0 &&
                    (before > kRepeatedStepsMax || times > (kRepeatedStepsMax - before) / once)) {
                    *lineNo = opened;
                    return fail("the repeat block makes more than " +
                                std::to_string(kRepeatedStepsMax) + " steps");
                }
            }
            return true;
        }
    }
    *lineNo = opened;
    return fail("repeat without its end");
}

// The lines of `text` (the file `file`, empty for the text itself) into `scenario`; its first
// line is line `lineBefore` + 1 of that file.
bool ParseInto(Scenario& scenario, std::string_view text, const std::string& file,
               const std::string& includeDir, int depth, LoginSettings& login, std::string* error,
               int lineBefore) {
    int lineNo = lineBefore;
    size_t start = 0;
    std::string_view line;
    while (NextLine(text, &start, &lineNo, &line)) {
        // Captures lineNo by reference, so the message names the line current at the call. Errors
        // from nested ParseInto calls already carry their place and are returned unchanged.
        auto fail = [&](const std::string& what) {
            *error =
                (file.empty() ? "" : file + " ") + "line " + std::to_string(lineNo) + ": " + what;
            return false;
        };
        std::vector<Token> tokens;
        std::string what;
        if (!Tokenize(line, &tokens, &what))
            return fail(what);
        if (tokens.empty())
            continue;
        if (OpensBlock(tokens)) {
            if (tokens[1].number == 0)
                return fail("a repeat block needs a count of at least 1");
            if (!ParseBlock(scenario, text, &start, &lineNo, tokens[1].number, file, includeDir,
                            depth, login, error, fail))
                return false;
            continue;
        }
        // ParseBlock takes the "end" of its own block, so one that shows up here has none. A block
        // must therefore open and close in the same file.
        if (ClosesBlock(tokens))
            return fail("end without its repeat");
        if (tokens[0].kind != Token::Word)
            return fail("a line must start with a directive");
        std::string word = tokens[0].text;
        tokens.erase(tokens.begin());
        if (word == "connection") {
            if (!tokens.empty())
                return fail("unexpected text after the connection directive");
            // The first connection exists before any line is read, so this directive separates
            // scripts: placed at the very top, it leaves the first one empty. Both lists must grow
            // together, as they are matched by index.
            scenario.connections.emplace_back();
            scenario.expected.emplace_back();
            // Prompts and refusals hold for one connection and do not carry over to the next.
            login = LoginSettings();
            continue;
        }
        if (word == "prompts") {
            if (tokens.size() != 2 || tokens[0].kind != Token::String ||
                tokens[1].kind != Token::String || tokens[0].text.empty() || tokens[1].text.empty())
                return fail("usage: prompts \"name prompt\" \"password prompt\"");
            login.namePrompt = tokens[0].text;
            login.passwordPrompt = tokens[1].text;
            continue;
        }
        if (word == "refuse") {
            if (tokens.size() != 1 || tokens[0].kind != Token::String || tokens[0].text.empty())
                return fail("usage: refuse \"text\" (not empty)");
            login.refusal = tokens[0].text;
            continue;
        }
        if (word == "received") {
            // Goes to the latest connection and adds no step, so a received line may also stand
            // after a close.
            what = ParseReceived(Args(std::move(tokens)), &scenario.expected.back());
            if (!what.empty())
                return fail(what);
            continue;
        }
        if (word == "include") {
            if (tokens.size() != 1 || tokens[0].kind != Token::String)
                return fail("usage: include \"file\"");
            // The top text has depth 0, so a chain of 8 included files is accepted and the ninth
            // is refused. This also stops a file that includes itself.
            if (depth == kIncludeDepth)
                return fail("includes nested deeper than " + std::to_string(kIncludeDepth));
            const std::string& name = tokens[0].text;
            // A relative name starts from the folder of the including file, not from the working
            // directory.
            const std::string path =
                !name.empty() && name[0] == '/' ? name : includeDir + "/" + name;
            std::string why;
            const std::optional<std::string> included = ReadWholeFile(path, &why);
            if (!included)
                return fail(why);
            if (!ParseInto(scenario, *included, path, FolderOf(path), depth + 1, login, error))
                return false;
            continue;
        }
        Step step;
        // The player names this place in its failure messages. Steps made by the passes of a
        // repeat block share the line of the body they come from.
        step.line = lineNo;
        step.file = file;
        what = ParseDirective(word, Args(std::move(tokens)), login, &step);
        if (!what.empty())
            return fail(what);
        auto& script = scenario.connections.back();
        // Tested when a further step arrives, so an ending step may be the last one. A block of
        // just close fails on its second pass, while connection followed by close can be repeated.
        if (!script.empty() && EndsScript(script.back()))
            return fail("nothing can follow line " + std::to_string(script.back().line) +
                        " in this connection; start the next one with 'connection'");
        script.push_back(std::move(step));
    }
    return true;
}

}  // namespace

std::optional<Scenario> ParseScenario(std::string_view text, std::string* error,
                                      const std::string& includeDir) {
    std::string scratch;
    // The parsing functions write to *error without a null test, so a caller that passes null gets
    // a local string instead.
    if (!error)
        error = &scratch;
    Scenario scenario;
    // ParseInto uses back() on both lists, so each needs an entry before the first line is parsed.
    scenario.connections.emplace_back();
    scenario.expected.emplace_back();
    LoginSettings login;
    if (!ParseInto(scenario, text, "", includeDir, 0, login, error))
        return std::nullopt;
    return scenario;
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::string* error) {
    // Binary, so the bytes come through unchanged; NextLine deals with a CR before the newline.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error)
            *error = "cannot read " + path;
        return std::nullopt;
    }
    std::ostringstream text;
    // An empty file makes this insertion set the failbit of text, but str() still returns an empty
    // string, so the file counts as read.
    text << in.rdbuf();
    return text.str();
}

std::optional<Scenario> LoadScenario(const std::string& path, std::string* error) {
    std::optional<std::string> text = ReadWholeFile(path, error);
    if (!text)
        return std::nullopt;
    std::string what;
    // Includes are looked up from the scenario's own folder. The message goes into a local string
    // first, because the path is put before it and error may be null.
    auto scenario = ParseScenario(*text, &what, FolderOf(path));
    if (!scenario && error)
        *error = path + ": " + what;
    return scenario;
}

}  // namespace fakeiad
