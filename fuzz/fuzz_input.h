// How the fuzz targets read their bytes, and how the seed maker writes them. Every byte
// string is a valid case: running out of input gives zeros and short or empty chunks.
//
//   reply text:  selector, confirm, [custom command: u16 length % 257, bytes], then chunks
//   login scan:  chunks
//   telnet:      chunks
//   chunk:       u16 length % 1025 (little-endian), then that many bytes (fewer at the end)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzinput {

inline constexpr size_t kMaxChunk = 1024;  // what one ReceiveChunk can give
inline constexpr size_t kMaxCustomCommand = 256;

// Commands the apply sequence really sends; a selector beyond them means a custom command.
inline const std::vector<std::string>& KnownCommands() {
    static const std::vector<std::string> commands{
        "exit",
        "exit\r\n",
        "y",
        "\r\n",
        "ipaddress dhcp",
        "ipaddress pppoe",
        "ipaddress static 192.168.1.10 255.255.255.0 192.168.1.1",
        "pppoe username user@isp password secret",
    };
    return commands;
}

class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool AtEnd() const { return m_pos >= m_size; }
    uint8_t Byte() { return AtEnd() ? 0 : m_data[m_pos++]; }
    uint16_t Le16() {
        uint16_t low = Byte();
        return static_cast<uint16_t>(low | Byte() << 8);
    }
    uint32_t Le32() {
        uint32_t low = Le16();
        return low | static_cast<uint32_t>(Le16()) << 16;
    }
    // Up to `n` bytes, fewer where the input ends.
    std::string_view Bytes(size_t n) {
        size_t take = n < m_size - m_pos ? n : m_size - m_pos;
        if (AtEnd())
            take = 0;
        std::string_view out(reinterpret_cast<const char*>(m_data) + m_pos, take);
        m_pos += take;
        return out;
    }
    std::string_view Chunk() { return Bytes(Le16() % (kMaxChunk + 1)); }
    std::string_view Rest() { return Bytes(m_size); }

  private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

class Writer {
  public:
    void Byte(uint8_t b) { m_out.push_back(static_cast<char>(b)); }
    void Le16(uint16_t v) {
        Byte(static_cast<uint8_t>(v));
        Byte(static_cast<uint8_t>(v >> 8));
    }
    void Le32(uint32_t v) {
        Le16(static_cast<uint16_t>(v));
        Le16(static_cast<uint16_t>(v >> 16));
    }
    void Bytes(std::string_view b) { m_out.append(b); }
    // `text` as chunks of at most `size` bytes each (1 drips it byte by byte).
    void Chunks(std::string_view text, size_t size) {
        if (size == 0 || size > kMaxChunk)
            size = kMaxChunk;
        for (size_t at = 0; at < text.size(); at += size) {
            std::string_view piece = text.substr(at, size);
            Le16(static_cast<uint16_t>(piece.size()));
            Bytes(piece);
        }
    }
    const std::string& Data() const { return m_out; }

  private:
    std::string m_out;
};

}  // namespace fuzzinput
