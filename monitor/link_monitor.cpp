#include "monitor/link_monitor.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "base/link_lost.h"
#include "base/settings.h"
#include "monitor/fatal_end.h"
#include "monitor/monitor_config.h"
#include "monitor/monitor_seams.h"
#include "monitor/tick_count.h"

uint32_t g_echoIdentifier = 0;
int32_t g_echoSequence = 0;
int32_t g_echoFailures = 0;

namespace {

constexpr int kTimeoutMs = 1000;
constexpr int kPauseMs = 1000;
constexpr int kFailuresForLoss = 3;
// With the real sleep, 10,000 passes of at least one second each last at least 2 h 46 min.
constexpr int kPasses = 10000;

uint32_t Now() {
    return MonitorSeam().tickCount ? MonitorSeam().tickCount() : TickCount();
}

void Pause(int milliseconds) {
    if (MonitorSeam().sleep)
        MonitorSeam().sleep(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Each line goes out whole and at once, so a reader of a pipe sees the log as it happens.
void Log(FILE* stream, const char* line) {
    std::fputs(line, stream);
    std::fflush(stream);
}

// This can return when the front end's fatalEnd does, so callers must leave right after it.
void Fatal(const std::string& text) {
    EndProcessWithBox(MonitorFatalMessage(text));
}

std::string Dotted(in_addr address) {
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// The destination from its text: a host-name lookup (with the reverse lookup for the name
// that is shown), else the text parsed as a dotted address. False when neither works.
bool ResolveDestination(const std::string& text, sockaddr_in& destination,
                        std::string& displayName) {
    destination = {};
    destination.sin_family = AF_INET;
    destination.sin_port = 0;
    hostent entry{};
    hostent* found = nullptr;
    char buffer[8192];
    int lookupError = 0;
    if (gethostbyname_r(text.c_str(), &entry, buffer, sizeof buffer, &found, &lookupError) == 0 &&
        found && found->h_addrtype == AF_INET && found->h_length == 4 && found->h_addr_list[0]) {
        // The lookup's results point into `buffer`, which ends with this block, so the address is
        // copied out.
        std::memcpy(&destination.sin_addr, found->h_addr_list[0], 4);
        hostent reverse{};
        hostent* named = nullptr;
        char reverseBuffer[8192];
        // A failed reverse lookup costs just the name: the given text is shown and the destination
        // still counts as resolved.
        if (gethostbyaddr_r(&destination.sin_addr, 4, AF_INET, &reverse, reverseBuffer,
                            sizeof reverseBuffer, &named, &lookupError) == 0 &&
            named && named->h_name)
            displayName = named->h_name;
        else
            displayName = text;
        return true;
    }
    in_addr_t parsed = inet_addr(text.c_str());
    if (parsed == INADDR_NONE)
        return false;
    destination.sin_addr.s_addr = parsed;
    displayName = text;
    return true;
}

void MainLoop() {
    g_echoFailures = 0;
    for (int passes = 0;;) {
        if (g_echoFailures >= kFailuresForLoss) {
            RaiseLinkLost();  // the flag, and a wake-up for a waiting exchange
            return;
        }
        SendEchoRequest();
        ReceiveEchoReply();
        Pause(kPauseMs);
        if (++passes == kPasses)
            return;
    }
}

}  // namespace

LinkMonitorState& MonitorState() {
    // Never destroyed, like the seams: the process may end around a running monitor.
    static LinkMonitorState* const state = new LinkMonitorState;
    return *state;
}

void ResetLinkMonitor() {
    g_echoIdentifier = 0;
    g_echoSequence = 0;
    g_echoFailures = 0;
    MonitorState().socket.reset();
    MonitorState().destination = {};
    MonitorState().sender = {};
}

// The packet takes the low 16 bits of both numbers, so sequence 65535 is followed by 0 on the wire
// while the counter goes on to 65536.
int BuildEchoRequest(int32_t sequence) {
    return FillEchoRequest(MonitorState().request, static_cast<uint16_t>(g_echoIdentifier),
                           static_cast<uint16_t>(sequence), Now());
}

void SendEchoRequest() {
    LinkMonitorState& state = MonitorState();
    const int32_t sequence = g_echoSequence;
    // The addition is unsigned because signed overflow is undefined; the counter wraps instead. It
    // moves on even when the send then fails, so no number is used again for the next request.
    g_echoSequence = static_cast<int32_t>(static_cast<uint32_t>(sequence) + 1);
    const int length = BuildEchoRequest(sequence);
    int error = 0;
    // A missing socket counts as a failed send, and ReceiveEchoReply then returns at once without
    // counting a second failure.
    if (!state.socket || !state.socket->SendTo(state.request, static_cast<size_t>(length),
                                               state.destination, error)) {
        ++g_echoFailures;
        Log(MonitorConfiguration().out, "Destination host unreachable.\n");
    }
}

void ReceiveEchoReply() {
    LinkMonitorState& state = MonitorState();
    if (!state.socket)
        return;
    for (;;) {
        size_t length = 0;
        int error = 0;
        switch (state.socket->ReceiveFrom(state.reply, sizeof state.reply, length, state.sender,
                                          error)) {
            case IcmpReadResult::Datagram:
                // Cleared before the check, so a foreign datagram counts as a sign of life too:
                // with two failures counted, it brings them to 0, and a time-out after it makes 1.
                g_echoFailures = 0;
                if (CheckEchoReply(state.reply, static_cast<int>(length)) == 1)
                    return;
                continue;  // someone else's datagram: wait again
            case IcmpReadResult::TimedOut:
                ++g_echoFailures;
                Log(MonitorConfiguration().out, "Request timed out.\n");
                return;
            case IcmpReadResult::Failed:
                // Not counted. Ending the step here also after a foreign datagram keeps a
                // lasting error from turning into a loop without pause.
                return;
        }
    }
}

int CheckEchoReply(const uint8_t* datagram, int length) {
    // A negative length would turn into a huge size_t in the call below.
    if (length < 0)
        return 0;
    std::optional<EchoReply> reply = ReadEchoReply(datagram, static_cast<size_t>(length),
                                                   static_cast<uint16_t>(g_echoIdentifier), Now());
    if (!reply)
        return 0;
    // The address comes from the shared state, so `sender` must still belong to this datagram, as
    // it does right after ReceiveFrom.
    Log(MonitorConfiguration().out,
        ReplyLine(Dotted(MonitorState().sender.sin_addr).c_str(), *reply).c_str());
    return 1;
}

void RunLinkMonitor() {
    MonitorSeams& seams = MonitorSeam();
    const MonitorConfig& config = MonitorConfiguration();
    LinkMonitorState& state = MonitorState();
    // The socket library needs no start-up here.
    const auto identifier = static_cast<uint16_t>(getpid());
    IcmpSocketResult opened =
        seams.openSocket ? seams.openSocket(identifier) : OpenIcmpSocket(identifier);
    if (!opened.socket) {
        Fatal("socket error: " + std::to_string(opened.error));
        return;
    }
    state.socket = std::move(opened.socket);
    // A time-out that cannot be set is reported, but the monitor goes on.
    if (int error = state.socket->SetReceiveTimeout(kTimeoutMs))
        std::fprintf(config.err, "failed to set recv timeout: %d\n", error);
    if (int error = state.socket->SetSendTimeout(kTimeoutMs))
        std::fprintf(config.err, "failed to set send timeout: %d\n", error);
    std::fflush(config.err);

    std::string displayName;
    if (!ResolveDestination(seams.destination, state.destination, displayName)) {
        // Closed before Fatal, which may not come back.
        state.socket.reset();
        Fatal("Unkown host");
        return;
    }
    // The whole process id is kept and cut to 16 bits where it is used, which matches the
    // identifier given to the socket: process id 70000 gives 4464 in both places.
    g_echoIdentifier = static_cast<uint32_t>(getpid());
    std::fprintf(config.out, "Pinging %s [%s]: with %d bytes of data:\n\n", displayName.c_str(),
                 Dotted(state.destination.sin_addr).c_str(), kEchoDataBytes);
    std::fflush(config.out);

    MainLoop();
    state.socket.reset();
}
