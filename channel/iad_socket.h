// The one telnet connection to the IAD's command line. Every read of the channel is one
// ReceiveChunk poll that returns at once.
#pragma once

#include <string>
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

    // Bounds of the waits, in empty polls.
    static constexpr int kLoginPollBound = 1'200'000;
    static constexpr int kConfigModePollBound = 600'000;
    static constexpr int kResyncPollBound = 1'200'000;
    static constexpr int kExchangePollBound = 120'000;
    // Prompts answered in one login attempt. A device that asks again and again, whatever it
    // is told, would otherwise hold the wizard for as long as it keeps asking; past this it
    // counts as an attempt that found no IAD.
    static constexpr int kLoginAnswerBound = 64;

    // Connects (the second address when the first stays silent) and answers the login
    // prompts. 0 when logged in; -1 when not, after its message.
    int Login(std::string user, std::string password);
    // From the logged-in prompt into configuration mode: 0, or -1 on silence or a lost link.
    int EnterConfigMode();
    // Tests that the command line still answers with the configuration prompt: 0 or -1.
    int Resync();
    // A new connection in place of this one, logged in and in configuration mode: 0 or -1.
    int Relogin(std::string user, std::string password);
    // Sends one command line and returns what the IAD answered, from the echo of the command
    // up to the command's end marker (or whatever came before silence or a lost link).
    std::string Exchange(std::string command, char confirm);

  protected:
    void OnClose(int errorCode) override;

  private:
    // The text, then its line end as a second send; the empty line is the line end alone.
    void SendLine(std::string_view text);
    void SendText(std::string_view text);
    // Polls until the text received since the call holds `marker`; false on a stopping error
    // or when `emptyPolls` reaches `bound`.
    bool WaitForMarker(std::string_view marker, int& emptyPolls, int bound);
};

// The text of a received chunk: its bytes up to the first zero byte.
std::string_view ChunkText(const char* buffer, int count);
