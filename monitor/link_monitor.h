// The link monitor: about once a second an ICMP echo request to the IAD; three failures with
// no datagram received in between raise g_linkLost, which ends the command channel's waits.
// It writes a ping-style log to the standard streams.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <memory>

#include "monitor/echo_packet.h"
#include "monitor/icmp_socket.h"

// The process id; its low 16 bits are the echo identifier.
extern uint32_t g_echoIdentifier;
// 0 when the process starts and one up for every request built, across the whole process.
extern int32_t g_echoSequence;
// Sends that failed and reads that timed out since the last datagram received.
extern int32_t g_echoFailures;

// Runs on the worker thread. Returns once it has raised g_linkLost, or after 10,000 passes;
// a fatal error ends the process instead (EndProcessWithBox).
void RunLinkMonitor();

// Fills the request buffer for `sequence` and gives its length, 40.
int BuildEchoRequest(int32_t sequence);
// One request to the destination; a failed send counts one failure.
void SendEchoRequest();
// Waits for this monitor's reply, at most one receive time-out after the last datagram.
void ReceiveEchoReply();
// 1 when the datagram (IPv4 header first) is this monitor's echo reply, after the log line.
int CheckEchoReply(const uint8_t* datagram, int length);

// Everything else the monitor keeps; only the monitor's thread touches it.
struct LinkMonitorState {
    static constexpr size_t kReplyBufferSize = 4096;
    std::unique_ptr<IcmpSocket> socket;
    sockaddr_in destination{};
    sockaddr_in sender{};  // of the datagram last received
    uint8_t request[kEchoRequestSize]{};
    uint8_t reply[kReplyBufferSize]{};
};
LinkMonitorState& MonitorState();

// Puts the counters and the state back to process start (tests use it between cases).
void ResetLinkMonitor();
