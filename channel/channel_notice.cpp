/*
 * Hands a notice to the one process-wide sink, or prints it when the sink is empty. Setting a sink
 * swaps it with the stored one, so a caller can put the old one back later.
 */
#include "channel/channel_notice.h"

#include <cstdio>
#include <utility>

namespace {

ChannelNoticeSink& Sink() {
    static ChannelNoticeSink sink;
    return sink;
}

const char* Describe(ChannelNotice notice) {
    switch (notice) {
        case ChannelNotice::NoSocket:
            return "no socket could be made";
        case ChannelNotice::NoIadFound:
            return "no IAD found";
        case ChannelNotice::IadBusy:
            return "the IAD is managed by someone else";
        case ChannelNotice::LoginRefused:
            return "the IAD refused the login";
    }
    // Reached only by a value outside the enumerators, which all have a case above.
    return "?";
}

}  // namespace

ChannelNoticeSink SetChannelNoticeSink(ChannelNoticeSink sink) {
    std::swap(Sink(), sink);
    return sink;
}

void ReportChannelNotice(ChannelNotice notice) {
    if (Sink()) {
        Sink()(notice);
    } else {
        std::fprintf(stderr, "command channel: %s\n", Describe(notice));
    }
}
