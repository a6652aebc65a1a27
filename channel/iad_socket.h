// The one telnet connection to the IAD's command line. Every read of the channel is one
// ReceiveChunk poll that returns at once; every reader sees the text with telnet's commands
// taken out, and their answers go out on the spot.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "channel/async_socket.h"
#include "channel/channel_observer.h"
#include "channel/telnet_filter.h"
#include "channel/wait_policy.h"

// An exchange's reply and how the wait for it ended.
struct ExchangeResult {
    // The reply as kept (reply_collector.h): whole, or its first and last bytes joined.
    std::string reply;
    ExchangeEnd end = ExchangeEnd::Found;
    size_t leftOut = 0;  // the bytes left out between them
    // For each text the exchange was asked to look for: whether the whole reply holds it.
    std::vector<bool> holds;
};

class CIadSocket : public CAsyncSocket {
  public:
    static constexpr int kChunkSize = 1024;
    static constexpr unsigned short kTelnetPort = 23;

    // A new socket for a new connection, with telnet's state afresh (hides the base's, which
    // knows nothing of telnet).
    int Create();

    // Where the login asks for close notifications. Every socket here notices a close by
    // itself (CAsyncSocket::OnClose), so there is nothing to ask for; the call stays so that
    // the login reads in the order it is described, create, select, connect.
    bool AsyncSelect() { return HasHandle(); }

    // One poll: the count of bytes read into `buffer` (at most `size`, never above 1024)
    // when above 0, otherwise -1: nothing yet, still connecting, refused, closed or failed,
    // or nothing but telnet commands. The bytes are the text of the read: telnet's commands
    // and every zero byte taken out, IAC IAC as one 0xFF. An empty poll allocates nothing, never
    // blocks, and costs the receive call and little more.
    int ReceiveChunk(char* buffer, int size);

    // Telnet commands the device has sent on this connection.
    size_t TelnetCommandsReceived() const { return m_telnet.CommandsSeen(); }
    // The device asked for the window size on this connection and was told it.
    bool WindowSizeTold() const { return m_telnet.WindowSizeTold(); }

    // Notes once that the connection stands (acknowledging at once from then on), asking the
    // kernel while it is not known yet; true once it stands.
    bool NoteConnected();

    // Records in g_peerClosed whether the IAD has closed the connection, also while bytes it
    // sent before are still unread.
    void PollPeerClosed() { CheckPeerClosed(); }

    // The bounds of every wait, in empty polls and in time, are in wait_policy.h.

    // Connects (the second address when the first stays silent, refuses or hangs up) and
    // answers the login prompts. 0 when logged in; -1 when not, with the reason in
    // LastLoginFailure.
    int Login(std::string user, std::string password);
    // Why the latest Login did not log in; None after one that did.
    LoginFailure LastLoginFailure() const { return m_loginFailure; }
    // From the logged-in prompt into configuration mode: 0, or -1 on silence or a lost link.
    int EnterConfigMode();
    // Tests that the command line still answers with the configuration prompt: 0 or -1.
    int Resync();
    // A new connection in place of this one, logged in and in configuration mode: 0 or -1
    // (LastLoginFailure says None when the login went through and configuration mode did not).
    int Relogin(std::string user, std::string password);
    // Sends one command line and returns what the IAD answered, from the echo of the command
    // up to the command's end marker (or whatever came before silence or a lost link).
    std::string Exchange(std::string command, char confirm);
    // The same under another wait, such as the short one of lines whose reply nobody reads,
    // with how the wait ended beside the reply; `secrets` are the bytes of the command that
    // hold a password, for the observers (such a command is wiped once it has been sent).
    // Whether the reply holds each text of `lookFor` is told exactly, however long it was.
    ExchangeResult Exchange(std::string command, char confirm, const WaitPolicy& policy,
                            std::span<const SecretSpan> secrets = {},
                            std::span<const std::string_view> lookFor = {});

    // The text, then its line end as a second send; the empty line is the line end alone.
    // `secrets` are the bytes of the text that hold a password, for the observers.
    void SendLine(std::string_view text, std::span<const SecretSpan> secrets = {});

  protected:
    void OnClose(int errorCode) override;

  private:
    // One send of `text` as telnet data (a 0xFF doubled); -1 when the socket failed.
    int SendText(std::string_view text, std::span<const SecretSpan> secrets = {});
    // What a read that brought bytes leads to: telnet's commands out and answered, the
    // quick acknowledgement armed again. The count of data bytes left, or -1 for none.
    int TakeRead(char* buffer, int count);
    // Sends the telnet answers that wait; false while some still wait.
    bool FlushAnswers();

    // Answers a device may leave unread before the channel stops adding to them.
    static constexpr size_t kAnswersHeld = 4096;

    TelnetFilter m_telnet;
    std::string m_answers;  // telnet answers not yet handed to the kernel
    bool m_connected = false;
    LoginFailure m_loginFailure = LoginFailure::None;
};
