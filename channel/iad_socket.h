// The one telnet connection to the IAD's command line. Every read of the channel is one
// ReceiveChunk poll that returns at once.
#pragma once

#include <string_view>

#include "channel/async_socket.h"

class CIadSocket : public CAsyncSocket {
  public:
    static constexpr int kChunkSize = 1024;
    static constexpr unsigned short kTelnetPort = 23;

    // Kept for the order of the channel's calls; closes are noticed on every socket.
    bool AsyncSelect() { return HasHandle(); }

    // One poll: the count of bytes read into `buffer` (at most `size`, never above 1024)
    // when above 0, otherwise -1: nothing yet, still connecting, refused, closed or failed.
    // Allocates nothing and never blocks.
    int ReceiveChunk(char* buffer, int size);

    // Records in g_peerClosed whether the IAD has closed the connection, also while bytes it
    // sent before are still unread.
    void PollPeerClosed() { CheckPeerClosed(); }

  protected:
    void OnClose(int errorCode) override;
};

// The text of a received chunk: its bytes up to the first zero byte.
std::string_view ChunkText(const char* buffer, int count);
