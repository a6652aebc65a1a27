/*
 * Turns connection logs into text and back, two lines to a connection. Writing formats the logs in
 * memory and swaps the result in under the final name; reading loads a file and parses its text,
 * giving up at the first malformed line. The index in a header is the log's position in the
 * vector, so order survives a round trip.
 */
#include "tools/fake_iad/transcript.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace fakeiad {

std::string FormatTranscript(const std::vector<ConnectionLog>& logs) {
    std::string out;
    for (size_t i = 0; i < logs.size(); ++i) {
        const auto& log = logs[i];
        out += "connection " + std::to_string(i) + " " + log.localAddress + ":" +
               std::to_string(log.localPort) +
               (log.closedByPeer ? " peer-closed=yes\n" : " peer-closed=no\n");
        // The parser takes exactly one line here, so the escaped text must hold no raw newline.
        out += "\"" + EscapeBytes(log.received) + "\"\n";
    }
    return out;
}

std::optional<std::vector<ConnectionLog>> ParseTranscript(std::string_view text,
                                                          std::string* error) {
    std::string scratch;
    // With a null `error` the message goes to `scratch`, so `fail` can write without checking.
    if (!error)
        error = &scratch;
    std::vector<ConnectionLog> logs;
    std::istringstream in{std::string(text)};
    std::string line;
    int lineNo = 0;
    auto fail = [&](const std::string& what) {
        *error = "line " + std::to_string(lineNo) + ": " + what;
        return std::nullopt;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        // Blank lines are skipped only before a header; one right after a header is read as its
        // received bytes.
        if (line.empty())
            continue;
        char address[64] = {};
        unsigned index = 0, port = 0;
        char closed[4] = {};
        // The widths 63 and 3 leave room for the terminating null in `address` and `closed`.
        if (std::sscanf(line.c_str(), "connection %u %63[0-9.]:%u peer-closed=%3[a-z]", &index,
                        address, &port, closed) != 4 ||
            (std::string(closed) != "yes" && std::string(closed) != "no") || port > 65535)
            return fail("expected 'connection INDEX ADDRESS:PORT peer-closed=yes|no'");
        // Indexes run from 0 without gaps: after two logs only "connection 2" is accepted.
        if (index != logs.size())
            return fail("connection " + std::to_string(logs.size()) + " expected");
        if (!std::getline(in, line))
            return fail("connection without its received bytes");
        ++lineNo;
        size_t pos = 0;
        std::string what;
        auto bytes = ParseQuoted(line, &pos, &what);
        if (!bytes)
            return fail(what);
        if (pos != line.size())
            return fail("unexpected text after the received bytes");
        ConnectionLog log;
        log.localAddress = address;
        log.localPort = static_cast<uint16_t>(port);
        log.received = std::move(*bytes);
        log.closedByPeer = std::string(closed) == "yes";
        logs.push_back(std::move(log));
    }
    return logs;
}

std::optional<std::vector<ConnectionLog>> ParseTranscriptFile(const std::string& path,
                                                              std::string* error) {
    std::optional<std::string> text = ReadWholeFile(path, error);
    if (!text)
        return std::nullopt;
    std::string what;
    auto logs = ParseTranscript(*text, &what);
    if (!logs && error)
        *error = path + ": " + what;
    return logs;
}

bool WriteTranscriptFile(const std::string& path, const std::vector<ConnectionLog>& logs,
                         std::string* error) {
    const std::string aside = path + ".part";
    {
        std::ofstream out(aside, std::ios::binary | std::ios::trunc);
        out << FormatTranscript(logs);
        // Flushing brings out a write error before the rename, while the old file is still
        // untouched.
        out.flush();
        if (!out) {
            if (error)
                *error = "cannot write " + aside;
            return false;
        }
    }
    if (std::rename(aside.c_str(), path.c_str()) != 0) {
        if (error)
            *error = "cannot replace " + path;
        return false;
    }
    return true;
}

}  // namespace fakeiad
