/*
 * Converts whole texts between UTF-8 and GBK through iconv. Each public function opens its own
 * converter, so calls share no state; within a call one converter serves the whole text and then
 * single pieces of it. Utf8ToGbk gives up at the first bad sequence, whereas GbkToUtf8 and
 * GbkByteLength go on character by character and give a result even when the converter could not
 * be opened.
 */
#include "base/codepage.h"

#include <iconv.h>

#include <cerrno>

namespace {

class Iconv {
  public:
    Iconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok())
            iconv_close(m_cd);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts all of `in`; false when a sequence cannot be converted.
    bool Convert(std::string_view in, std::string& out) {
        // Back to the initial state: the converter is reused after failed pieces, and nothing of
        // them may leak into this one.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        out.clear();
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char buf[256];
        while (srcLeft > 0) {
            char* dst = buf;
            size_t dstLeft = sizeof buf;
            size_t rc = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            out.append(buf, static_cast<size_t>(dst - buf));
            // E2BIG only means that buf is full: src and srcLeft have moved on, so the next round
            // continues there. Other errors, a sequence cut off at the end included, stop with
            // `out` holding what came before.
            if (rc == static_cast<size_t>(-1) && errno != E2BIG)
                return false;
        }
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        iconv(m_cd, nullptr, nullptr, &dst, &dstLeft);
        out.append(buf, static_cast<size_t>(dst - buf));
        return true;
    }

  private:
    iconv_t m_cd;
};

// Length of the UTF-8 sequence that starts with `lead`, or 0 when `lead` cannot start one.
size_t Utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 would pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

}  // namespace

std::optional<std::string> Utf8ToGbk(std::string_view utf8) {
    Iconv cv("GBK", "UTF-8");
    std::string out;
    if (!cv.ok() || !cv.Convert(utf8, out))
        return std::nullopt;
    return out;
}

std::string GbkToUtf8(std::string_view gbk) {
    Iconv cv("UTF-8", "GBK");
    std::string out;
    if (cv.ok() && cv.Convert(gbk, out))
        return out;
    // Slow path: convert piece by piece and mark what is not GBK.
    out.clear();
    std::string piece;
    for (size_t i = 0; i < gbk.size();) {
        auto lead = static_cast<unsigned char>(gbk[i]);
        // A high byte takes its successor along, so a bad pair gives one mark for two bytes; a
        // high byte at the very end stands alone.
        size_t n = (lead < 0x80 || i + 1 >= gbk.size()) ? 1 : 2;
        if (cv.ok() && cv.Convert(gbk.substr(i, n), piece)) {
            out += piece;
        } else {
            out += "\xEF\xBF\xBD";
        }
        i += n;
    }
    return out;
}

int GbkByteLength(std::string_view utf8) {
    Iconv cv("GBK", "UTF-8");
    std::string piece;
    int length = 0;
    for (size_t i = 0; i < utf8.size();) {
        auto lead = static_cast<unsigned char>(utf8[i]);
        size_t n = Utf8SequenceLength(lead);
        if (n == 1) {
            length += 1;
            i += 1;
            continue;
        }
        bool complete = n != 0 && i + n <= utf8.size();
        for (size_t k = 1; complete && k < n; ++k)
            complete = (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80;
        // Only the lead is skipped, so the bytes after it are judged afresh: E4 B8 41 counts 1 + 1
        // + 1 = 3.
        if (!complete) {
            length += 1;
            i += 1;
            continue;
        }
        if (cv.ok() && cv.Convert(utf8.substr(i, n), piece)) {
            length += static_cast<int>(piece.size());
        } else {
            length += 2;
        }
        i += n;
    }
    return length;
}
