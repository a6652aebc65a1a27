/*
 * Picks the possible passwords out of a connection string by reading its text, and stars them out
 * of messages. ConninfoPasswords chooses the reader by prefix: UriPasswords for the two URI
 * schemes, WordPasswords for anything else, the empty string included. Both append to one list, in
 * which an escaped password can stand twice, as written and decoded, because a message may quote
 * either form. WithoutSecrets takes such a list and works through it in order.
 */
#include "queue/conninfo_secrets.h"

#include <cctype>

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// %XX as the byte; a malformed escape stays as written.
std::string PercentDecoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text: "%41" gives "A", while a trailing "%4" is copied
        // as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Written form first, then the decoded one if it differs: "p%40ss" adds "p%40ss" and "p@ss", while
// "abc" is added once.
void AddBoth(std::vector<std::string>& out, std::string_view raw) {
    if (raw.empty())
        return;
    out.emplace_back(raw);
    const std::string decoded = PercentDecoded(raw);
    if (decoded != raw)
        out.push_back(decoded);
}

void UriPasswords(std::string_view uri, std::vector<std::string>& out) {
    const size_t scheme = uri.find("://");
    // The caller has matched a prefix that holds "://", so `scheme` is never npos here.
    std::string_view rest = uri.substr(scheme + 3);
    const size_t query = rest.find('?');
    std::string_view authority = rest.substr(0, query);
    authority = authority.substr(0, authority.find('/'));
    // The user part ends at the last '@' of the authority (a password may hold '@' as written).
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view user = authority.substr(0, at);
        // The first ':' ends the user name and later ones belong to the password: "u:a:b@host"
        // gives "a:b".
        const size_t colon = user.find(':');
        if (colon != std::string_view::npos)
            AddBoth(out, user.substr(colon + 1));
    }
    if (query == std::string_view::npos)
        return;
    std::string_view parameters = rest.substr(query + 1);
    while (!parameters.empty()) {
        const size_t amp = parameters.find('&');
        const std::string_view pair = parameters.substr(0, amp);
        const size_t eq = pair.find('=');
        // The name is decoded before the comparison, so "pass%77ord=x" counts as a password too.
        if (eq != std::string_view::npos && PercentDecoded(pair.substr(0, eq)) == "password")
            AddBoth(out, pair.substr(eq + 1));
        if (amp == std::string_view::npos)
            break;
        parameters = parameters.substr(amp + 1);
    }
}

// key = value words: a value is quoted ('...' with \' and \\) or runs to the next blank.
void WordPasswords(std::string_view text, std::vector<std::string>& out) {
    size_t i = 0;
    const auto blank = [&](size_t at) {
        return at < text.size() && std::isspace(static_cast<unsigned char>(text[at]));
    };
    while (i < text.size()) {
        while (blank(i))
            ++i;
        const size_t keyStart = i;
        while (i < text.size() && text[i] != '=' && !blank(i))
            ++i;
        const std::string_view key = text.substr(keyStart, i - keyStart);
        while (blank(i))
            ++i;
        // A word without '=' is passed over and reading goes on with the next one, so a malformed
        // string still yields the passwords after it.
        if (i >= text.size() || text[i] != '=')
            continue;
        ++i;
        while (blank(i))
            ++i;
        std::string value;
        std::string raw;
        if (i < text.size() && text[i] == '\'') {
            const size_t start = ++i;
            while (i < text.size() && text[i] != '\'') {
                if (text[i] == '\\' && i + 1 < text.size())
                    ++i;
                value += text[i++];
            }
            // The slice keeps the backslashes that `value` has dropped: for 'a\'b' raw is a\'b and
            // value is a'b. Without a closing quote both run to the end of the text.
            raw = std::string(text.substr(start, i - start));
            if (i < text.size())
                ++i;
        } else {
            const size_t start = i;
            while (i < text.size() && !blank(i))
                ++i;
            value = raw = std::string(text.substr(start, i - start));
        }
        if (key == "password") {
            if (!raw.empty())
                out.push_back(raw);
            if (value != raw && !value.empty())
                out.push_back(value);
        }
    }
}

}  // namespace

std::vector<std::string> ConninfoPasswords(std::string_view conninfo) {
    std::vector<std::string> out;
    if (StartsWith(conninfo, "postgresql://") || StartsWith(conninfo, "postgres://"))
        UriPasswords(conninfo, out);
    else
        WordPasswords(conninfo, out);
    return out;
}

std::string WithoutSecrets(std::string message, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets) {
        // An empty secret is found at every position, so the loop below would insert stars without
        // end.
        if (secret.empty())
            continue;
        // The search resumes behind the three stars just written; otherwise a secret such as "*"
        // would be found in its own replacement forever.
        for (size_t at = message.find(secret); at != std::string::npos;
             at = message.find(secret, at + 3))
            message.replace(at, secret.size(), "***");
    }
    return message;
}
