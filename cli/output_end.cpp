#include "cli/output_end.h"

#include <cerrno>
#include <cstring>

#include "cli/journal_stream.h"

int EndOutput(int status, std::FILE* out, std::FILE* err) {
    errno = 0;
    const bool flushed = std::fflush(out) == 0;
    if (flushed && !std::ferror(out))
        return status;
    // errno is the flush's; an earlier failed write leaves only the stream's error mark.
    const int cause = flushed ? 0 : errno;
    std::fprintf(err, "%starnvex-mini-cli: the output could not be written%s%s\n",
                 err == stderr ? StderrPrefix(JournalPriority::Error) : "", cause ? ": " : "",
                 cause ? std::strerror(cause) : "");
    return status == 0 ? 1 : status;
}
