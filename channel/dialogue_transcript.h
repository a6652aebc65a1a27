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
// after a line holding a password, what comes back is held until its echo has come or the wait
// for it ends, since the echo may be split between reads; at most kHeldBytes of the device's
// bytes are held, and what goes out early is masked wherever the echo may yet begin.
//
// The record is bounded (kept_lines.h): its first kHeadBytes are written as they come, then
// only its last kTailBytes are kept until Flush, with one line for what was left out between.
// Telnet commands count as much as text, so a flood of either costs the same.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "channel/channel_observer.h"
#include "channel/kept_lines.h"

class DialogueTranscript : public ChannelObserver {
  public:
    using LineSink = std::function<void(const std::string& line)>;

    static constexpr size_t kHeadBytes = size_t{1} << 20;
    static constexpr size_t kTailBytes = size_t{1} << 20;
    // The device's bytes held back after a line with a password, waiting for its echo.
    static constexpr size_t kHeldBytes = size_t{64} << 10;

    // Times are shown from now, on the channel's clock.
    explicit DialogueTranscript(LineSink sink);
    ~DialogueTranscript() override;  // writes what is held (Flush)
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

    // Writes everything held back, as it stands: the reads after a password, and the end of
    // a record that outgrew its head. What comes later is kept within kTailBytes again.
    void Flush();

    // The bytes held back in memory now: the reads after a password and the record's tail.
    size_t HeldBytes() const { return m_heldBytes + m_lines.HeldBytes(); }

  private:
    struct Held {
        long long at = 0;
        std::string line;                 // a line as it is, or
        std::vector<TelnetPiece> pieces;  // a read still to be shown
    };

    void Write(long long at, const std::string& text, size_t deviceBytes = 0);
    void Add(std::string text, size_t deviceBytes = 0);
    long long Now() const;
    // Writes the reads held after a password. `final`: the wait is over, so an echo that has
    // not come will not; otherwise the echo may yet come, and whatever it could begin with is
    // masked in what goes out now.
    void FlushHeld(bool final);

    KeptLines m_lines;
    long long m_start;
    bool m_begun = false;  // the heading line is written
    // The line with a password whose echo may be in what is held, and where in it the
    // passwords lie; empty when nothing is held.
    std::string m_echo;
    std::vector<SecretSpan> m_echoSecrets;
    std::vector<Held> m_held;
    size_t m_heldBytes = 0;  // the device's bytes in m_held
    // The last data bytes written while the echo is awaited: the echo may begin in them.
    std::string m_carried;
};

// Bytes as a transcript shows them: in double quotes, every byte that is not printable ASCII
// escaped; the ranges of `masked` (offsets into `bytes`) shown as ****.
std::string TranscriptBytes(std::string_view bytes, std::span<const SecretSpan> masked = {});
