// Plays one accepted connection's script (see scenario.h) on its socket: queues what the
// script sends, takes in and records what the client sends, and moves from step to step as
// far as it can go without waiting. The server's poll loop drives it; the player never blocks.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/fake_iad/scenario.h"

namespace fakeiad {

using Clock = std::chrono::steady_clock;

// What a player needs from the server that accepted its connection.
class PlayerHost {
  public:
    virtual void Fail(std::string what) = 0;
    virtual void Record(size_t connection, std::string_view received) = 0;
    virtual void Ended(size_t connection, bool closedByPeer) = 0;
    // A restart: stop listening now, and listen again at `at`.
    virtual void StopListening(Clock::time_point at) = 0;

  protected:
    ~PlayerHost() = default;
};

class ConnectionPlayer {
  public:
    // `script` is null for a connection beyond the scenario, which is only recorded.
    ConnectionPlayer(PlayerHost& host, int fd, size_t index, const std::vector<Step>* script);
    ~ConnectionPlayer();
    ConnectionPlayer(const ConnectionPlayer&) = delete;
    ConnectionPlayer& operator=(const ConnectionPlayer&) = delete;

    // Reads what is queued (at most one burst, unless `wholeQueue`); false once the connection
    // has ended.
    bool ReadAvailable(bool wholeQueue = false);
    // Plays the script as far as it can go without waiting.
    void Advance();
    // Ends the connection; `byPeer` when the client closed or reset it.
    void Finish(bool byPeer);

    int Fd() const { return m_fd; }
    bool Closed() const { return m_closed; }
    bool OutPending() const { return m_outPos < m_out.size(); }
    // The deadline the current step waits for, when it waits for one.
    bool Waiting(Clock::time_point* deadline) const;

  private:
    // Each step's player returns whether the script plays on at once (true) or waits for
    // time, input or the end (false).
    bool PlayStep(const Step& s, Clock::time_point now);
    bool PlaySend(const Step& s);
    bool PlayRepeat(const Step& s);
    bool PlayDrip(const Step& s, Clock::time_point now);
    bool PlayExpect(const Step& s, Clock::time_point now);
    bool PlayEcho(const Step& s);
    bool PlayNoDelay(const Step& s);
    bool PlayAnswer(const Step& s);
    bool PlaySleep(const Step& s, Clock::time_point now);
    bool PlaySilence(const Step& s, Clock::time_point now);
    bool PlayClose();
    bool PlayReset();
    bool PlayRestart(const Step& s, Clock::time_point now);
    bool PlayLineEnd(const Step& s);
    bool PlayWrap(const Step& s);
    bool PlayLogin(const Step& s, Clock::time_point now);

    enum class Awaited { Found, Waiting, TimedOut };
    // Waits for `text` in what was received since the last wait ended, and consumes through
    // it; the step's deadline is `bound` from the first call.
    Awaited Await(std::string_view text, std::chrono::milliseconds bound, Clock::time_point now);
    void TimedOut(const Step& s, std::string_view text);
    // Queues one write of the device, each CR LF in it as the line end in force.
    void Queue(std::string_view bytes);
    // Queues the echo of one read, with a line editor's marks where wrap says.
    void QueueEcho(std::string_view bytes);
    void Written(std::string_view bytes);  // follows the column the output has reached
    bool Flush();
    void AnswerLines(std::string_view data);
    bool Elapsed(std::chrono::milliseconds duration, Clock::time_point now);
    void NextStep();
    std::string Where(const Step* step) const;

    PlayerHost& m_host;
    int m_fd = -1;
    size_t m_index = 0;
    const std::vector<Step>* m_script = nullptr;
    size_t m_pc = 0;
    bool m_scriptDone = false;
    bool m_writeShut = false;
    bool m_closed = false;
    bool m_echo = false;
    bool m_echoHeld = false;  // a login waits for the password: nothing is echoed
    std::string m_lineEnd = "\r\n";
    uint64_t m_wrapColumns = 0;  // 0: no line editor's marks
    std::string m_wrapMark;
    uint64_t m_column = 0;               // of the output, since its last CR or LF
    std::vector<const Step*> m_answers;  // line rules in force, first fit wins
    std::string m_line;                  // the received line not yet ended by CR LF

    std::string m_out;  // queued output; m_out[m_outPos..] is still to be written
    size_t m_outPos = 0;
    std::string m_window;   // received since the previous expect matched
    size_t m_searched = 0;  // m_window[..m_searched) holds no complete match

    bool m_timing = false;  // a deadline of the current step is running
    Clock::time_point m_deadline;
    uint64_t m_repeatLeft = 0;
    size_t m_phase = 0;  // progress inside the current step (repeat, drip)
};

}  // namespace fakeiad
