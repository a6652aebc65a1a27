// Makes the seed inputs of the fuzz targets from the fake IAD's scenario files: what a
// scenario's device writes between two expects becomes a reply to the command the first
// expect waited for (whole writes and dripped byte by byte), the output before "enable" a
// login dialogue, and the PPPoE and static commands it expects give credentials and
// addresses. Echo replies are built with the monitor's own request layout.
//
//   fuzz_seed_maker OUTDIR SCENARIO...
//
// Writes OUTDIR/<target>/<scenario>-<n> and prints how many seeds each target got.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "monitor/echo_packet.h"
#include "tools/fake_iad/scenario.h"

namespace fs = std::filesystem;
using fakeiad::Step;
using fakeiad::StepKind;

namespace {

// The size is tested before each append, so the run may pass the cap by part of one repetition:
// 3-byte pieces stop at 8193 bytes, not 8192.
constexpr uint64_t kRepeatCap = 8192;  // a huge repeat is seeded by its start

// Writes stay separate because their borders become chunk borders in the seed; All() joins them
// where only the text matters.
struct Output {
    std::vector<std::string> writes;  // one entry per write of the device
    std::string All() const {
        std::string all;
        for (const auto& w : writes)
            all += w;
        return all;
    }
};

// Duplicates are judged by content within one target, whatever the name, so the same bytes may
// still be seeded for two targets.
class Seeds {
  public:
    explicit Seeds(fs::path root) : m_root(std::move(root)) {}

    // Scenarios share much of their dialogue; an input already seeded is not written again.
    void Add(const std::string& target, const std::string& name, const std::string& bytes) {
        if (!m_seen[target].insert(bytes).second)
            return;
        fs::create_directories(m_root / target);
        // Counted per target and name, after the duplicate test, so the numbers start at 1 and
        // have no gaps. Scenario files with the same stem share a counter and don't overwrite each
        // other.
        std::string file = name + "-" + std::to_string(++m_counts[target + "/" + name]);
        std::ofstream(m_root / target / file, std::ios::binary) << bytes;
        ++m_totals[target];
    }
    void Report() const {
        for (const auto& [target, n] : m_totals)
            std::printf("%s: %d seeds\n", target.c_str(), n);
    }

  private:
    fs::path m_root;
    std::map<std::string, int> m_counts, m_totals;
    std::map<std::string, std::set<std::string>> m_seen;
};

// The device's writes, split at each expect: segments[i] is what it wrote after expect i-1.
void Split(const std::vector<Step>& steps, std::vector<std::string>& expects,
           std::vector<Output>& segments) {
    // Opened before any step, and once more after each expect, so there is always one segment more
    // than there are expects. FromScenario relies on this when it reads segments[i + 1].
    segments.emplace_back();
    for (const Step& s : steps) {
        switch (s.kind) {
            case StepKind::Send:
                segments.back().writes.push_back(s.bytes);
                break;
            case StepKind::Drip:
                // One write per byte, so that Chunked later gives each byte a chunk of its own.
                for (char c : s.bytes)
                    segments.back().writes.emplace_back(1, c);
                break;
            case StepKind::Repeat: {
                std::string run;
                for (uint64_t i = 0; i < s.count && run.size() < kRepeatCap; ++i)
                    run += s.bytes;
                segments.back().writes.push_back(run);
                break;
            }
            case StepKind::Expect:
                expects.push_back(s.bytes);
                segments.emplace_back();
                break;
            // One login step stands for a whole dialogue. Accepted, it adds two expects (name,
            // password) and two segments; refused, it adds one of each, and the refusal and the
            // repeated name prompt go out as a single write.
            case StepKind::Login:
                segments.back().writes.push_back(s.namePrompt);
                expects.push_back(s.bytes + "\r\n");
                segments.emplace_back();
                if (!s.refusal.empty()) {
                    segments.back().writes.push_back(s.refusal + s.namePrompt);
                    break;
                }
                segments.back().writes.push_back(s.passwordPrompt);
                expects.push_back(s.reply + "\r\n");
                segments.emplace_back();
                segments.back().writes.push_back("\r\nIAD>");
                break;
            default:
                break;
        }
    }
}

// Each write starts a new chunk, and one above 1024 bytes is cut further: 8192 bytes give eight
// chunks. An empty write gives none.
std::string Chunked(const Output& out) {
    fuzzinput::Writer w;
    for (const auto& write : out.writes)
        w.Chunks(write, fuzzinput::kMaxChunk);
    return w.Data();
}

// The command whose reply the expect's bytes end: the last line the client sent.
std::string CommandOf(std::string expect) {
    // Bare line ends are a command of their own in KnownCommands; the stripping below would turn
    // both forms into an empty string.
    if (expect == "\r\n" || expect == "\r\n\r\n\r\n")
        return "\r\n";
    const std::string crlf = "\r\n";
    if (expect.size() >= 2 && expect.compare(expect.size() - 2, 2, crlf) == 0)
        expect.resize(expect.size() - 2);
    // Of several lines in one expect only the last counts: "enable\r\nconfig\r\n" loses its final
    // line end, then everything up to the inner one, and leaves "config".
    size_t lastBreak = expect.rfind(crlf);
    if (lastBreak != std::string::npos)
        expect.erase(0, lastBreak + 2);
    return expect;
}

// Writes the layout that the reply target reads: selector, confirm flag, the command's length and
// bytes if it is not a known one, then the chunks.
void ReplySeeds(Seeds& seeds, const std::string& name, const std::string& command,
                const Output& reply) {
    const auto& known = fuzzinput::KnownCommands();
    // The flag makes the target wait for this prompt instead of "(config)#", so it has to match
    // what the reply really holds.
    const bool confirm = reply.All().find("[Y|N]:") != std::string::npos;
    // The first pass keeps the device's own writes, the second sends one byte per chunk. Where
    // both give the same bytes, as for an empty reply, Seeds::Add drops the second.
    for (size_t dripped = 0; dripped < 2; ++dripped) {
        fuzzinput::Writer w;
        size_t index = 0;
        while (index < known.size() && known[index] != command)
            ++index;
        // The selector is the position in KnownCommands, so reordering that list changes the
        // meaning of seeds already written. 0xFF lies beyond the list and announces a custom
        // command.
        w.Byte(static_cast<uint8_t>(index < known.size() ? index : 0xFF));
        w.Byte(confirm ? 1 : 0);
        if (index == known.size()) {
            // The reader takes this length modulo 257, so a command comes back whole only up to
            // 256 bytes.
            w.Le16(static_cast<uint16_t>(command.size()));
            w.Bytes(command);
        }
        if (dripped)
            w.Chunks(reply.All(), 1);
        else
            w.Bytes(Chunked(reply));
        seeds.Add("reply_text", name, w.Data());
    }
}

void PppoeSeed(Seeds& seeds, const std::string& name, const std::string& user,
               const std::string& password) {
    fuzzinput::Writer w;
    // Only the user name carries a length; the password is whatever remains of the input.
    w.Le16(static_cast<uint16_t>(user.size()));
    w.Bytes(user);
    w.Bytes(password);
    seeds.Add("pppoe_input", name, w.Data());
}

bool ParseDotted(const std::string& text, uint32_t& value) {
    unsigned a, b, c, d;
    char tail;
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4 || a > 255 ||
        b > 255 || c > 255 || d > 255)
        return false;
    value = a << 24 | b << 16 | c << 8 | d;
    return true;
}

void StaticSeed(Seeds& seeds, const std::string& name, const uint32_t (&values)[3],
                unsigned blankBits = 0) {
    fuzzinput::Writer w;
    for (int i = 0; i < 3; ++i) {
        // Each value is preceded by a byte that marks it blank, taken from bit i of blankBits: 7
        // blanks all three, 4 only the last.
        w.Byte((blankBits >> i) & 1);
        w.Le32(values[i]);
    }
    seeds.Add("static_input", name, w.Data());
}

void FromScenario(Seeds& seeds, const fs::path& path) {
    std::string error;
    auto scenario = fakeiad::LoadScenario(path.string(), &error);
    if (!scenario) {
        // A scenario that fails to load is reported and skipped; the others are still seeded.
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return;
    }
    const std::string name = path.stem().string();
    for (const auto& steps : scenario->connections) {
        std::vector<std::string> expects;
        std::vector<Output> segments;
        Split(steps, expects, segments);

        // The login dialogue: everything the device wrote before it was asked for "enable".
        Output login;
        for (size_t i = 0; i < segments.size(); ++i) {
            login.writes.insert(login.writes.end(), segments[i].writes.begin(),
                                segments[i].writes.end());
            // Tested after the segment is added, so the output just before "enable" is included.
            // Without such an expect the whole connection counts as login. The last segment has no
            // expect, hence the bound.
            if (i < expects.size() && expects[i].find("enable") != std::string::npos)
                break;
        }
        if (!login.writes.empty())
            seeds.Add("login_scan", name, Chunked(login));

        for (size_t i = 0; i < expects.size(); ++i) {
            const std::string command = CommandOf(expects[i]);
            ReplySeeds(seeds, name, command, segments[i + 1]);

            std::istringstream words(command);
            std::string first, second, a, b, c;
            words >> first >> second;
            if (first == "pppoe" && second == "username") {
                // Cut by searching, not by words, so a user name with blanks stays whole. In
                // "pppoe username user@isp password secret" the name starts at 15, " password " at
                // 23 and the password at 33.
                const size_t user = command.find("username ") + 9;
                const size_t pass = command.find(" password ", user);
                if (pass != std::string::npos)
                    PppoeSeed(seeds, name, command.substr(user, pass - user),
                              command.substr(pass + 10));
            } else if (first == "ipaddress" && second == "static") {
                // Missing words stay empty and fail ParseDotted, so an incomplete command gives no
                // seed.
                words >> a >> b >> c;
                uint32_t values[3];
                if (ParseDotted(a, values[0]) && ParseDotted(b, values[1]) &&
                    ParseDotted(c, values[2]))
                    StaticSeed(seeds, name, values);
            }
        }
    }
}

// Inputs no scenario holds: the rules' own edge values and the echo replies.
void BuiltIns(Seeds& seeds) {
    PppoeSeed(seeds, "limits", std::string(65, 'u'), std::string(31, 'p'));
    PppoeSeed(seeds, "limits", std::string(66, 'u'), std::string(32, 'p'));
    PppoeSeed(seeds, "wide", "\xe5\xaf\xac\xe9\xa0\xbb", "\xe9\x9b\xbb\xe8\xa9\xb1");
    // Line breaks inside the values: the target checks that whatever the rule accepts still makes
    // a single command line.
    PppoeSeed(seeds, "injection", "user\r\nipaddress dhcp", "pass\nword");
    PppoeSeed(seeds, "injection", "user\xc2\x85", "pass\x7f");
    PppoeSeed(seeds, "empty", "", "");
    PppoeSeed(seeds, "spaces", " ", " ");

    const uint32_t c24 = 0xFFFFFF00;
    StaticSeed(seeds, "rules", {0xC0A8010A, c24, 0xC0A80101});
    StaticSeed(seeds, "rules", {0xC0A80100, c24, 0xC0A80101});
    StaticSeed(seeds, "rules", {0xC0A8010A, c24, 0xC0A80201});
    StaticSeed(seeds, "rules", {0x0A000001, 0xFF00FF00, 0x0A000002});
    StaticSeed(seeds, "rules", {0x0A000001, 0xFFFFFFFF, 0x0A000002});
    StaticSeed(seeds, "rules", {0x0A000001, 0x80000000, 0x01020304});
    StaticSeed(seeds, "rules", {0x0A000001, 0, 0x0A000002});
    StaticSeed(seeds, "blank", {0, 0, 0}, 7);
    StaticSeed(seeds, "blank", {0xC0A8010A, c24, 0}, 4);

    // The target needs the header plus 12 ICMP bytes: "fields-only" has exactly 20 + 12, "short"
    // one byte less, and "header-beyond" 68 of the 72 that its 60-byte header calls for.
    struct Echo {
        const char* name;
        uint8_t headerWords, type;
        size_t icmpLength;
        bool otherIdentifier;
    } const echoes[] = {
        {"reply", 5, 0, 40, false},         {"options", 6, 0, 40, false},
        {"foreign", 5, 0, 40, true},        {"unreachable", 5, 3, 40, false},
        {"short", 5, 0, 11, false},         {"fields-only", 5, 0, 12, false},
        {"header-beyond", 15, 0, 8, false},
    };
    for (const Echo& e : echoes) {
        const uint16_t identifier = 0x1234;
        uint8_t icmp[kEchoRequestSize];
        FillEchoRequest(icmp, e.otherIdentifier ? 0x4321 : identifier, 7, 1000);
        // Turns the request into a reply (type 0) or an unreachable message (type 3).
        icmp[0] = e.type;
        std::string datagram(e.headerWords * 4u, '\0');
        // IP version 4 in the high half, the header length in 32-bit words in the low half: 5
        // gives 0x45, which the target reads back as 20 bytes.
        datagram[0] = static_cast<char>(0x40 | e.headerWords);
        // The time to live, which the target expects to see in the printed line; the next byte is
        // the protocol number of ICMP.
        datagram[8] = 64;
        datagram[9] = 1;
        // Copies from the icmp array, so icmpLength must not exceed kEchoRequestSize.
        datagram.append(reinterpret_cast<const char*>(icmp), e.icmpLength);
        fuzzinput::Writer w;
        // Always the monitor's own identifier; "foreign" differs only inside the packet, which is
        // why it must be refused.
        w.Le16(identifier);
        w.Le32(1234);
        w.Bytes(datagram);
        seeds.Add("echo_reply", e.name, w.Data());
    }
}

}  // namespace

int main(int argc, char** argv) {
    // OUTDIR alone is enough: the built-in seeds are then the only ones.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTDIR SCENARIO...\n", argv[0]);
        return 2;
    }
    Seeds seeds(argv[1]);
    for (int i = 2; i < argc; ++i)
        FromScenario(seeds, argv[i]);
    // Comes after the scenarios, so an input that both hold keeps the scenario's name.
    BuiltIns(seeds);
    seeds.Report();
    return 0;
}
