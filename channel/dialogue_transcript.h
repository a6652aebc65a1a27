// A record of the dialogue with the IAD, for the user and for support: every connection and
// address, every send, what came back with telnet's commands spelled out, how each wait
// ended and after how long, and what each login attempt came to. A heading line, then one
// line per event:
//
//       12 ms  attempt 1: connecting to 192.168.100.1:23
//       13 ms  connected
//       14 ms  <  <IAC DO TTYPE>"\r\nLogin name:"
//       14 ms  >  <IAC WONT TTYPE>
//       14 ms  >  "root"
//
// A password is shown as **** where its sender said it is one: in the line sent, and in the
// device's echo of that line (the line's own bytes coming back after it went out). Received
// text is escaped so that every byte shows. Lines go to a sink as they are made, except that
// after a line holding a password, what comes back is held until the wait for it ends, since
// its echo may be split between reads.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "channel/channel_observer.h"

class DialogueTranscript : public ChannelObserver {
  public:
    using LineSink = std::function<void(const std::string& line)>;

    // Times are shown from now, on the channel's clock.
    explicit DialogueTranscript(LineSink sink);
    ~DialogueTranscript() override;  // writes what is held
    DialogueTranscript(const DialogueTranscript&) = delete;
    DialogueTranscript& operator=(const DialogueTranscript&) = delete;

    void Connecting(int attempt, const std::string& address, unsigned short port) override;
    void Connected() override;
    void Sent(std::string_view text, std::span<const SecretSpan> secrets) override;
    void Received(std::span<const TelnetPiece> pieces) override;
    void Answered(std::string_view commands) override;
    void WaitEnded(std::string_view awaited, WaitEnd how, long long elapsedMs,
                   int lastError) override;
    void LoginConcluded(const LoginAttemptReport& report) override;

    // Writes what is held back, as it stands.
    void Flush();

  private:
    struct Held {
        long long at = 0;
        std::string line;                 // a line as it is, or
        std::vector<TelnetPiece> pieces;  // a read still to be shown
    };

    void Write(long long at, const std::string& text);
    void Add(std::string text);
    long long Now() const;

    LineSink m_sink;
    long long m_start;
    bool m_begun = false;  // the heading line is written
    // The line with a password whose echo may be in what is held, and where in it the
    // passwords lie; empty when nothing is held.
    std::string m_echo;
    std::vector<SecretSpan> m_echoSecrets;
    std::vector<Held> m_held;
};

// Bytes as a transcript shows them: in double quotes, every byte that is not printable ASCII
// escaped; the ranges of `masked` (offsets into `bytes`) shown as ****.
std::string TranscriptBytes(std::string_view bytes, std::span<const SecretSpan> masked = {});
