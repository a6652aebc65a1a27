// The telnet protocol as the smallest sound client speaks it: takes the commands out of what
// the device sends and says what to answer. It answers as a plain terminal with one option
// does: the device may echo and suppress the go-ahead (WILL ECHO and WILL SGA are taken with
// DO, so the echo the exchange relies on stays on), every other option the device offers is
// declined with DONT; of the options the device asks of us it gets the window size (DO NAWS
// is taken with WILL NAWS and the size, RFC 1073, so that a line editor on the device edits
// the longest command line on one line), every other is refused with WONT. A request that
// would not change an option's state is not answered, so the two sides never answer each
// other in a loop (RFC 1143). A zero byte carries no text for the channel wherever it comes
// (a device that writes C strings ends its lines with CR LF NUL): it goes. Pure: no socket.
#pragma once

#include <bitset>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace telnet {
inline constexpr unsigned char kIac = 255;
inline constexpr unsigned char kDont = 254;
inline constexpr unsigned char kDo = 253;
inline constexpr unsigned char kWont = 252;
inline constexpr unsigned char kWill = 251;
inline constexpr unsigned char kSb = 250;
inline constexpr unsigned char kSe = 240;
inline constexpr unsigned char kEcho = 1;
inline constexpr unsigned char kSuppressGoAhead = 3;
inline constexpr unsigned char kWindowSize = 31;  // NAWS
// The window the channel says it has: wide enough for the longest command line the pages
// make (a PPPoE line of 121 bytes) after any prompt, high as a terminal.
inline constexpr unsigned kWindowColumns = 512;
inline constexpr unsigned kWindowRows = 24;
}  // namespace telnet

// One piece of a read as the filter took it apart, in the order the device sent it.
struct TelnetPiece {
    enum class Kind { Data, Command };
    Kind kind = Kind::Data;
    std::string bytes;       // Data: the bytes as the channel reads them; SB: its payload
    unsigned char verb = 0;  // Command: WILL, DO, SB, NOP, ...
    int option = -1;         // Command: the option of WILL, WONT, DO, DONT and SB; else -1
};

class TelnetFilter {
  public:
    // The payload of a sub-negotiation kept for the pieces; the rest is counted out.
    static constexpr size_t kPayloadKept = 64;

    // Takes the telnet commands out of the `length` bytes of one read, in place, and returns
    // how many data bytes it left at the start of `bytes`: IAC IAC is one 0xFF, zero bytes,
    // sub-negotiations and every command go. A command split between reads is completed by
    // the next one. Appends what to answer to `answers`, and, when `pieces` is given, the
    // read's data runs and commands to it.
    size_t Filter(char* bytes, size_t length, std::string& answers,
                  std::vector<TelnetPiece>* pieces = nullptr);

    // A new connection: every option off, nothing half read.
    void Reset() { *this = TelnetFilter(); }

    // Commands taken out since the connection began.
    size_t CommandsSeen() const { return m_commands; }
    // The device asked for the window size and was told it (and has not withdrawn it since).
    bool WindowSizeTold() const { return m_windowSizeOn; }

  private:
    enum class State : unsigned char { Data, Iac, Option, SubOption, Sub, SubIac };

    size_t FilterSlowly(char* bytes, size_t length, std::string& answers,
                        std::vector<TelnetPiece>* pieces);
    void Negotiate(unsigned char verb, unsigned char option, std::string& answers);

    State m_state = State::Data;
    unsigned char m_verb = 0;
    std::bitset<256> m_deviceOn;  // options the device has on, with our consent
    bool m_windowSizeOn = false;  // our one option: NAWS
    int m_subOption = -1;
    std::string m_subPayload;
    size_t m_commands = 0;
};

// Every byte 0xFF of `text` doubled, as telnet sends data. The same view when there is none.
std::string_view TelnetEscaped(std::string_view text, std::string& scratch);

// The window size sub-negotiation, IAC SB NAWS width height IAC SE, each size as two bytes
// with a byte 0xFF doubled.
std::string WindowSizeCommand(unsigned columns, unsigned rows);
