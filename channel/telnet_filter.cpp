#include "channel/telnet_filter.h"

#include <cstring>

namespace {

void AddData(std::vector<TelnetPiece>* pieces, const char* from, size_t count) {
    if (!pieces || count == 0)
        return;
    // Adjacent data is merged into one piece, even when the caller passes a list that already ends
    // in data from an earlier read.
    if (!pieces->empty() && pieces->back().kind == TelnetPiece::Kind::Data) {
        pieces->back().bytes.append(from, count);
        return;
    }
    TelnetPiece piece;
    piece.bytes.assign(from, count);
    pieces->push_back(std::move(piece));
}

void AddCommand(std::vector<TelnetPiece>* pieces, unsigned char verb, int option,
                std::string payload = {}) {
    if (!pieces)
        return;
    TelnetPiece piece;
    piece.kind = TelnetPiece::Kind::Command;
    piece.verb = verb;
    piece.option = option;
    piece.bytes = std::move(payload);
    pieces->push_back(std::move(piece));
}

void Answer(std::string& answers, unsigned char verb, unsigned char option) {
    answers.push_back(static_cast<char>(telnet::kIac));
    answers.push_back(static_cast<char>(verb));
    answers.push_back(static_cast<char>(option));
}

}  // namespace

size_t TelnetFilter::Filter(char* bytes, size_t length, std::string& answers,
                            std::vector<TelnetPiece>* pieces) {
    // Nearly every read of a device that speaks no telnet: nothing to take out, nothing half
    // read before it.
    if (m_state == State::Data && length > 0 && !std::memchr(bytes, telnet::kIac, length) &&
        !std::memchr(bytes, 0, length)) {
        AddData(pieces, bytes, length);
        return length;
    }
    return FilterSlowly(bytes, length, answers, pieces);
}

size_t TelnetFilter::FilterSlowly(char* bytes, size_t length, std::string& answers,
                                  std::vector<TelnetPiece>* pieces) {
    size_t out = 0;
    size_t run = 0;  // where the data run not yet added to the pieces starts
    auto endRun = [&] {
        AddData(pieces, bytes + run, out - run);
        run = out;
    };
    for (size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        switch (m_state) {
            case State::Data:
                if (c == telnet::kIac) {
                    m_state = State::Iac;
                } else if (c != 0) {  // CR NUL is a bare CR, and a NUL elsewhere no text
                    bytes[out++] = static_cast<char>(c);
                }
                break;
            case State::Iac:
                if (c == telnet::kIac) {
                    bytes[out++] = static_cast<char>(c);
                    m_state = State::Data;
                } else if (c >= telnet::kWill && c <= telnet::kDont) {
                    m_verb = c;
                    m_state = State::Option;
                } else if (c == telnet::kSb) {
                    m_state = State::SubOption;
                } else {
                    ++m_commands;
                    endRun();
                    AddCommand(pieces, c, -1);  // NOP, GA, AYT, ...: nothing to do
                    m_state = State::Data;
                }
                break;
            case State::Option:
                ++m_commands;
                endRun();
                AddCommand(pieces, m_verb, c);
                Negotiate(m_verb, c, answers);
                m_state = State::Data;
                break;
            case State::SubOption:
                m_subOption = c;
                m_subPayload.clear();
                m_state = State::Sub;
                break;
            case State::Sub:
                if (c == telnet::kIac) {
                    m_state = State::SubIac;
                } else if (pieces && m_subPayload.size() < kPayloadKept) {
                    m_subPayload.push_back(static_cast<char>(c));
                }
                break;
            case State::SubIac:
                if (c == telnet::kIac) {
                    if (pieces && m_subPayload.size() < kPayloadKept)
                        m_subPayload.push_back(static_cast<char>(c));
                    m_state = State::Sub;
                    break;
                }
                ++m_commands;
                endRun();
                AddCommand(pieces, telnet::kSb, m_subOption, std::move(m_subPayload));
                m_subPayload.clear();
                if (c == telnet::kSe) {
                    m_state = State::Data;
                } else {
                    // Any other command ends the sub-negotiation as well; it counts as itself.
                    m_state = State::Iac;
                    --i;
                }
                break;
        }
    }
    endRun();
    return out;
}

void TelnetFilter::Negotiate(unsigned char verb, unsigned char option, std::string& answers) {
    switch (verb) {
        case telnet::kWill:
            if (m_deviceOn[option])
                return;  // on already: no answer, or the two sides would answer for ever
            if (option == telnet::kEcho || option == telnet::kSuppressGoAhead) {
                m_deviceOn[option] = true;
                Answer(answers, telnet::kDo, option);
            } else {
                Answer(answers, telnet::kDont, option);
            }
            return;
        case telnet::kWont:
            if (!m_deviceOn[option])
                return;
            m_deviceOn[option] = false;
            Answer(answers, telnet::kDont, option);
            return;
        case telnet::kDo:
            if (option != telnet::kWindowSize) {
                Answer(answers, telnet::kWont, option);  // off, and it stays off
            } else if (!m_windowSizeOn) {
                m_windowSizeOn = true;
                Answer(answers, telnet::kWill, option);
                answers += WindowSizeCommand(telnet::kWindowColumns, telnet::kWindowRows);
            }
            return;
        case telnet::kDont:
            if (option == telnet::kWindowSize && m_windowSizeOn) {
                m_windowSizeOn = false;
                Answer(answers, telnet::kWont, option);
            }
            return;  // every other option of ours is off already
        default:
            return;
    }
}

std::string WindowSizeCommand(unsigned columns, unsigned rows) {
    std::string out = {static_cast<char>(telnet::kIac), static_cast<char>(telnet::kSb),
                       static_cast<char>(telnet::kWindowSize)};
    for (const unsigned size : {columns, rows}) {
        for (const unsigned byte : {(size >> 8) & 0xFF, size & 0xFF}) {
            out.push_back(static_cast<char>(byte));
            if (byte == telnet::kIac)
                out.push_back(static_cast<char>(byte));
        }
    }
    out.push_back(static_cast<char>(telnet::kIac));
    out.push_back(static_cast<char>(telnet::kSe));
    return out;
}

// The result views either `text` or `scratch`, so both must stay alive and unchanged while it is
// used. `text` must not point into `scratch`, which is cleared before `text` is copied.
std::string_view TelnetEscaped(std::string_view text, std::string& scratch) {
    // Empty text returns first because its data pointer may be null, which memchr must not be
    // given.
    if (text.empty() || !std::memchr(text.data(), telnet::kIac, text.size()))
        return text;
    scratch.clear();
    for (char c : text) {
        scratch.push_back(c);
        if (static_cast<unsigned char>(c) == telnet::kIac)
            scratch.push_back(c);
    }
    return scratch;
}
