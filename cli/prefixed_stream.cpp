#include "cli/prefixed_stream.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

struct Cookie {
    int fd;
    std::string prefix;
    bool atLineStart = true;
};

ssize_t WritePrefixed(void* cookie, const char* data, size_t size) {
    auto* c = static_cast<Cookie*>(cookie);
    const std::string bytes = PrefixLines({data, size}, c->prefix, c->atLineStart);
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = write(c->fd, bytes.data() + at, bytes.size() - at);
        if (n > 0)
            at += static_cast<size_t>(n);
        else if (n < 0 && errno != EINTR)
            return -1;
    }
    // The count is of stdio's own bytes; the prefixes it knows nothing of are left out.
    return static_cast<ssize_t>(size);
}

}  // namespace

std::string PrefixLines(std::string_view chunk, const std::string& prefix, bool& atLineStart) {
    std::string out;
    out.reserve(chunk.size() + prefix.size());
    for (char c : chunk) {
        if (atLineStart)
            out += prefix;
        out += c;
        // With the prefix "> ", "a\nb" becomes "> a\n> b" and leaves the flag false; a final
        // newline brings no prefix until another byte follows.
        atLineStart = c == '\n';
    }
    return out;
}

FILE* OpenPrefixedStream(int fd, std::string prefix) {
    // Never freed: the stream is the process's for the rest of its life. Kept in a list of our
    // own as well, where a leak checker sees it, since the C library's stream holds it where
    // none looks.
    static std::vector<Cookie*>* const cookies = new std::vector<Cookie*>;
    auto* cookie = new Cookie{fd, std::move(prefix)};
    cookies->push_back(cookie);
    cookie_io_functions_t io{};
    io.write = WritePrefixed;
    FILE* stream = fopencookie(cookie, "w", io);
    if (!stream) {
        cookies->pop_back();
        delete cookie;
        return nullptr;
    }
    setvbuf(stream, nullptr, _IOLBF, BUFSIZ);
    return stream;
}
